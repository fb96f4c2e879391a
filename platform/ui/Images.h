#pragma once
// The image decoder: BMP, GIF (first frame), JPEG and PNG files into 32-bit bitmaps, and
// bitmaps written back to files.

#include "platform/ui/Gdi.h"

#include <string_view>

inline constexpr int kMaximumImageSide = 10000;

// A new bitmap (the caller owns it) holding the decoded image; transparent pixels are laid
// on white. nullptr for data that is none of the four formats, is damaged, or is wider or
// higher than kMaximumImageSide.
HBITMAP DecodeImage(std::string_view bytes);

// Writes a bitmap as PNG, BMP or JPEG, chosen by the file's extension. FALSE when the
// bitmap is not alive, the extension is none of these, or the file cannot be written.
BOOL SaveBitmapToFile(HBITMAP bitmap, std::u16string_view path);
