#pragma once
// Places on the item that painting and the taps share, before ItemScale: what is drawn at a
// place and what a tap there does must never disagree.

inline constexpr int kTextTop = 2;
// The left edge of the text on the Today screen; the link icon starts there too.
inline constexpr int kTodayTextLeft = 20;
inline constexpr int kLinkIconSize = 16;
// The scroll bar's zone at the right edge (left when mirrored) and its arrows.
inline constexpr int kScrollZoneWidth = 15;
inline constexpr int kArrowHeight = 12;
// The back button's zone at the bottom left (right when mirrored).
inline constexpr int kBackZoneWidth = 12;
