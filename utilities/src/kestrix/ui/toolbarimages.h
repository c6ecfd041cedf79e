// Pictures held in the program: PNG bytes decoded into bitmaps, and the tool drawings
// made into bitmaps.
#pragma once

#include <wx/bitmap.h>

// An invalid bitmap when the bytes are not a readable PNG; nothing is reported or cached.
wxBitmap BitmapFromMemory(const void* data, int size);
// The drawing of that name (toolart.h), each pixel `scale` x `scale` screen pixels.
wxBitmap ToolBitmap(const char* name, int scale);

wxBitmap GetClearHistoryBitmap();
wxBitmap GetAddLayerBitmap();
wxBitmap GetDeleteLayerBitmap();
wxBitmap GetMoveLayerUpBitmap();
wxBitmap GetMoveLayerDownBitmap();
