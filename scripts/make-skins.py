#!/usr/bin/env python3
"""Writes the Today item's and the tab's default skin bitmaps into assets/images.

Pure red (255, 0, 0) is the transparent colour of every picture. Each picture is drawn on a
small grid of characters and written at its own size (normal) and doubled ("_high")."""
import os
import sys

sys.dont_write_bytecode = True   # no cache folder left in scripts/
from bmp import write_bmp

RED = (255, 0, 0)
COLOURS = {
    '.': RED,
    '#': (40, 70, 140),     # dark blue: arrows, outlines
    'o': (90, 130, 210),    # mid blue: fills
    'w': (255, 255, 255),
    'g': (120, 120, 120),
    'l': (215, 225, 245),   # light field of the strip
    'k': (0, 0, 0),
}


def write_scaled(path, rows, scale):
    """Writes a picture drawn in characters, each one a scale x scale square."""
    pixels = [[COLOURS[c] for c in row for _ in range(scale)] for row in rows for _ in range(scale)]
    write_bmp(path, pixels)


def mask_of(rows):
    return [''.join('k' if c == '.' else 'w' for c in row) for row in rows]


UP = ["............",
      ".....##.....",
      "....#oo#....",
      "...#oooo#...",
      "..#oooooo#..",
      ".#oooooooo#.",
      ".##########.",
      "............"]
DOWN = list(reversed(UP))
SCROLLER_TOP = ["..####..", ".#oooo#.", ".#oooo#.", ".#oooo#."]
SCROLLER_MIDDLE = [".#oooo#.", ".#owwo#.", ".#oooo#.", ".#oooo#."]
SCROLLER_BOTTOM = list(reversed(SCROLLER_TOP))
BACK = ["############",
        "#oooooooooo#",
        "#oooo#ooooo#",
        "#ooo##ooooo#",
        "#oo#######o#",
        "#o########o#",
        "#oo#######o#",
        "#ooo##ooooo#",
        "#oooo#ooooo#",
        "#oooooooooo#",
        "############"]
MENU_BUTTON = ["................",
               ".##############.",
               ".#oooooooooooo#.",
               ".#owwwwwwwwwwo#.",
               ".#oooooooooooo#.",
               ".#oooooooooooo#.",
               ".#owwwwwwwwwwo#.",
               ".#oooooooooooo#.",
               ".#oooooooooooo#.",
               ".#owwwwwwwwwwo#.",
               ".#oooooooooooo#.",
               ".##############.",
               "................"]
WEB_LINK = ["....######......",
            "..##oooooo##....",
            ".#oowoooowoo#...",
            ".#owwwwwwwwo#...",
            "#oooowoowoooo#..",
            "#oooowoowoooo#..",
            "#owwwwwwwwwwo#..",
            "#oooowoowoooo#..",
            ".#owwwwwwwwo#...",
            ".#oowoooowoo#...",
            "..##oooooo##....",
            "....######......"]
TAB_MENU_BUTTON = ["......................................",
                   ".####################################.",
                   "#oooooooooooooooooooooooooooooooooooo#",
                   "#oooooooooooooooooooooooooooooooooooo#",
                   "#oowwwwwwwwwwoooooooooooooooooooooooo#",
                   "#oooooooooooooo#ooo#oo####o#ooo#o#oo##",
                   "#oowwwwwwwwwwoo##o##oo#oooo##oo#o#oo##",
                   "#oooooooooooooo#o#o#oo###oo#o#o#o#oo##",
                   "#oowwwwwwwwwwoo#ooo#oo#oooo#oo##o#oo##",
                   "#oooooooooooooo#ooo#oo####o#ooo#o#####",
                   "#oooooooooooooooooooooooooooooooooooo#",
                   "#oooooooooooooooooooooooooooooooooooo#",
                   ".####################################.",
                   "......................................"]
TAB_MENU_BUTTON += ['.' * 38] * 6
BLANK_LEFT = ["........", "...#####", "..#lllll", ".#llllll"] + [".#llllll"] * 12 + [".#llllll", "..#lllll", "...#####", "........"]
BLANK_MIDDLE = ["........", "########"] + ["llllllll"] * 16 + ["########", "........"]
BLANK_RIGHT = [row[::-1] for row in BLANK_LEFT]
TEXT_COLOUR = ["#"]


def pictures(today, pb):
    both = {'up': UP, 'down': DOWN, 'scroller_top': SCROLLER_TOP, 'scroller_middle': SCROLLER_MIDDLE,
            'scroller_bottom': SCROLLER_BOTTOM}
    for name, rows in both.items():
        for folder in (today, pb):
            write_scaled(os.path.join(folder, name + '.bmp'), rows, 1)
            write_scaled(os.path.join(folder, name + '_high.bmp'), rows, 2)
    write_scaled(os.path.join(today, 'back.bmp'), BACK, 1)
    # The high-resolution back button keeps the name the item has always looked for.
    write_scaled(os.path.join(today, 'back.bmp_high'), BACK, 2)
    write_scaled(os.path.join(today, 'menuButton.bmp'), MENU_BUTTON, 1)
    write_scaled(os.path.join(today, 'menuButton_high.bmp'), MENU_BUTTON, 2)
    write_scaled(os.path.join(today, 'webLink.bmp'), WEB_LINK, 1)
    write_scaled(os.path.join(today, 'webLink_high.bmp'), WEB_LINK, 2)
    tab = {'lf_back': BACK, 'lf_webLink': WEB_LINK, 'lf_menuButton': TAB_MENU_BUTTON,
           'lf_blankLeft': BLANK_LEFT, 'lf_blankMiddle': BLANK_MIDDLE, 'lf_blankRight': BLANK_RIGHT}
    masked = {'lf_webLink', 'lf_menuButton', 'lf_blankLeft', 'lf_blankMiddle', 'lf_blankRight'}
    for name, rows in tab.items():
        write_scaled(os.path.join(pb, name + '.bmp'), rows, 1)
        write_scaled(os.path.join(pb, name + '_high.bmp'), rows, 2)
        if name in masked:
            write_scaled(os.path.join(pb, name + 'MSK.bmp'), mask_of(rows), 1)
            write_scaled(os.path.join(pb, name + 'MSK_high.bmp'), mask_of(rows), 2)
    write_scaled(os.path.join(pb, 'lf_text_color.bmp'), TEXT_COLOUR, 1)
    write_scaled(os.path.join(pb, 'lf_text_color_high.bmp'), TEXT_COLOUR, 1)


if __name__ == '__main__':
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'assets', 'images')
    today = os.path.join(root, 'today')
    pb = os.path.join(root, 'pb')
    os.makedirs(today, exist_ok=True)
    os.makedirs(pb, exist_ok=True)
    pictures(today, pb)
