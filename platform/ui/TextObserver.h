#pragma once
// Watching the text that DrawText and ExtTextOut draw (not what DT_CALCRECT measures) in any
// context of the process, on- or off-screen: for tests, which cannot read pixels as words.

#include "platform/core/Types.h"

#include <functional>
#include <string_view>

// fontHeight: the lfHeight of the font the text is drawn in (the system font's when the
// context has none selected).
using TextDrawObserver = std::function<void(std::u16string_view text, const RECT& rect, LONG fontHeight)>;
// nullptr removes it. Called on the drawing thread.
void SetTextDrawObserver(TextDrawObserver observer);
