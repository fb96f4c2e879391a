#!/usr/bin/env python3
"""Draws the program's own list icons, pane buttons and toolbar pictures as 24-bit BMP files.

Pure red (255, 0, 0) is the transparent colour of the list icons and the pane buttons.
Run it from the repository root; it rewrites assets/images/main and assets/images/toolbar.
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache folder left in scripts/
from bmp import write_bmp

KEY = (255, 0, 0)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREY = (128, 128, 128)
LIGHT = (200, 200, 200)
BLUE = (30, 90, 200)
GREEN = (20, 140, 40)
ORANGE = (230, 130, 20)
GOLD = (200, 160, 30)
DARKRED = (170, 20, 20)
FACE = (212, 208, 200)


class Image:
    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        for x in range(x0, x1 + 1):
            self.set(x, y0, colour)
            self.set(x, y1, colour)
        for y in range(y0, y1 + 1):
            self.set(x0, y, colour)
            self.set(x1, y, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(self.height):
            for x in range(self.width):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, colour)

    def ring(self, cx, cy, r, colour):
        for y in range(self.height):
            for x in range(self.width):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if (r - 1) ** 2 <= d <= r * r:
                    self.set(x, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.set(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    def save(self, path):
        write_bmp(path, self.pixels)


# A 5x7 pixel alphabet for the words on the toolbar buttons.
GLYPHS = {
    'a': ["     ", "     ", " ### ", "    #", " ####", "#   #", " ####"],
    'c': ["     ", "     ", " ### ", "#    ", "#    ", "#    ", " ### "],
    'e': ["     ", "     ", " ### ", "#   #", "#####", "#    ", " ### "],
    'i': ["  #  ", "     ", " ##  ", "  #  ", "  #  ", "  #  ", " ### "],
    'l': [" ##  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    'n': ["     ", "     ", "# ## ", "##  #", "#   #", "#   #", "#   #"],
    'o': ["     ", "     ", " ### ", "#   #", "#   #", "#   #", " ### "],
    's': ["     ", "     ", " ####", "#    ", " ### ", "    #", "#### "],
    'v': ["     ", "     ", "#   #", "#   #", "#   #", " # # ", "  #  "],
    'w': ["     ", "     ", "#   #", "#   #", "# # #", "# # #", " # # "],
    'R': ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    'S': [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
}


def text(image, word, x, y, colour):
    for letter in word:
        for row, bits in enumerate(GLYPHS[letter]):
            for column, bit in enumerate(bits):
                if bit == '#':
                    image.set(x + column, y + row, colour)
        x += 6
    return x


def word_width(word):
    return len(word) * 6 - 1


def list_icons(folder):
    def icon():
        return Image(16, 16, KEY)

    disabled = icon()
    disabled.disc(7, 8, 5, LIGHT)
    disabled.ring(7, 8, 6, GREY)
    disabled.line(3, 4, 11, 12, GREY)
    unread = icon()
    unread.disc(7, 8, 5, BLUE)
    unread.ring(7, 8, 6, BLACK)
    unread.rect(5, 6, 6, 7, WHITE)
    read = icon()
    read.ring(7, 8, 6, GREY)
    read.ring(7, 8, 5, LIGHT)
    locked = icon()
    locked.ring(8, 6, 4, GREY)
    locked.rect(3, 7, 13, 14, GOLD)
    locked.frame(3, 7, 13, 14, BLACK)
    locked.rect(7, 9, 9, 12, BLACK)

    def note(colour):
        image = icon()
        image.rect(9, 2, 10, 11, colour)
        image.rect(10, 2, 13, 3, colour)
        image.disc(7, 11, 3, colour)
        return image

    audio = note(GREEN)
    queued = note(GREY)
    queued.rect(12, 12, 13, 13, ORANGE)
    queued.rect(12, 9, 13, 10, ORANGE)
    broken = note(GREY)
    broken.line(1, 1, 14, 14, DARKRED)
    broken.line(1, 2, 14, 15, DARKRED)
    extended = icon()
    extended.rect(3, 1, 12, 14, WHITE)
    extended.frame(3, 1, 12, 14, BLACK)
    for y in (4, 7, 10):
        extended.line(5, y, 10, y, BLUE)
    detail = icon()
    detail.rect(2, 2, 13, 13, WHITE)
    detail.frame(2, 2, 13, 13, BLACK)
    detail.rect(4, 4, 11, 5, BLUE)
    for y in (8, 10):
        detail.line(4, y, 11, y, GREY)
    names = ["lf_disabled", "lf_unread", "lf_read", "lf_locked", "lf_audio", "lf_audio_queued",
             "lf_audio_broken", "lf_extended", "lf_detail"]
    for name, image in zip(names, [disabled, unread, read, locked, audio, queued, broken, extended, detail]):
        image.save(os.path.join(folder, name + ".bmp"))


def pane_buttons(folder):
    def button():
        image = Image(32, 32, KEY)
        image.rect(2, 2, 29, 29, FACE)
        image.frame(2, 2, 29, 29, GREY)
        return image

    properties = button()
    properties.rect(8, 8, 23, 23, WHITE)
    properties.frame(8, 8, 23, 23, BLACK)
    for y in (12, 16, 20):
        properties.line(10, y, 12, y, BLUE)
        properties.line(14, y, 21, y, BLACK)
    add = button()
    add.rect(14, 7, 17, 24, GREEN)
    add.rect(7, 14, 24, 17, GREEN)
    up = button()
    for row in range(9):
        up.line(15 - row, 10 + row, 16 + row, 10 + row, BLUE)
    listing = button()
    for y in (9, 14, 19, 24):
        listing.rect(7, y - 1, 9, y + 1, BLUE)
        listing.rect(12, y, 24, y, BLACK)
    down = button()
    for row in range(9):
        down.line(15 - row, 22 - row, 16 + row, 22 - row, BLUE)
    description = button()
    description.rect(9, 6, 22, 25, WHITE)
    description.frame(9, 6, 22, 25, BLACK)
    description.rect(11, 9, 20, 10, BLUE)
    for y in (13, 16, 19, 22):
        description.line(11, y, 20, y, GREY)
    web = button()
    web.ring(15, 15, 9, BLUE)
    web.ring(15, 15, 8, BLUE)
    web.line(6, 15, 24, 15, BLUE)
    web.line(15, 6, 15, 24, BLUE)
    for y in (10, 20):
        web.line(8, y, 22, y, BLUE)
    for x, y in ((12, 7), (11, 10), (11, 15), (11, 20), (12, 23), (18, 7), (19, 10), (19, 15), (19, 20), (18, 23)):
        web.set(x, y, BLUE)
    for name, image in [("lf_properties", properties), ("lf_add", add), ("lf_up", up), ("lf_list", listing),
                        ("lf_down", down), ("lf_description", description), ("lf_web", web)]:
        image.save(os.path.join(folder, name + ".bmp"))


def toolbar(folder):
    def picture(width):
        return Image(width, 15, FACE)

    def word(width, letters, colour=BLACK):
        image = picture(width)
        text(image, letters, (width - word_width(letters)) // 2, 4, colour)
        return image

    options = picture(30)
    options.line(9, 11, 17, 3, BLACK)
    options.line(10, 12, 18, 4, BLACK)
    options.ring(19, 4, 3, BLACK)
    options.rect(19, 2, 21, 4, FACE)
    reload = picture(30)
    reload.ring(15, 7, 6, GREEN)
    reload.ring(15, 7, 5, GREEN)
    reload.rect(9, 6, 21, 8, FACE)
    reload.rect(19, 6, 22, 7, GREEN)
    reload.rect(8, 7, 11, 8, GREEN)
    info = picture(30)
    info.rect(14, 3, 15, 4, BLUE)
    info.rect(14, 6, 15, 12, BLUE)
    info.rect(13, 12, 16, 12, BLUE)
    close = picture(50)
    close.line(4, 7, 7, 10, GREEN)
    close.line(4, 8, 7, 11, GREEN)
    close.line(7, 10, 12, 4, GREEN)
    close.line(7, 11, 12, 5, GREEN)
    text(close, "close", 17, 4, BLACK)
    pictures = [("tb_options", options), ("tb_rss", word(30, "RSS", ORANGE)), ("tb_view", word(30, "view")),
                ("tb_reload", reload), ("tb_info", info), ("tb_cancel", word(50, "cancel", DARKRED)),
                ("tb_close", close)]
    for name, image in pictures:
        image.save(os.path.join(folder, name + ".bmp"))


if __name__ == "__main__":
    list_icons("assets/images/main")
    pane_buttons("assets/images/main")
    toolbar("assets/images/toolbar")
