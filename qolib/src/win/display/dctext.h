// One line of plain text on a device context, drawn in the engine's built-in vector font
// as TextOut draws it: the text's cell filled with the background colour, the glyphs
// anti-aliased in the foreground colour. A font handle gives the size (its height in
// pixels; 0 or no font: 16) and italics; its face name is not used.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tstr.h"
#include "platform/ddraw/wingdi.h"

// A GDI colour (0x00BBGGRR) as opaque 0xAARRGGBB.
inline u32 ColorRefToArgb(COLORREF c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// The cell of the text: its width and the line height, both in pixels; 0 x 0 for an
// empty text.
SIZE MeasureDcText(HFONT font, const TStr& text);
// Draws the text's cell with its top-left corner at (x, y); false when the text is
// empty or the context refuses the copy.
bool DrawDcText(HDC dc, HFONT font, const TStr& text, i32 x, i32 y, COLORREF background, COLORREF foreground);
