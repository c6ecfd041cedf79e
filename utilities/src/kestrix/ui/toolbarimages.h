// Pictures held in the program: PNG bytes decoded into bitmaps.
#pragma once

#include <wx/bitmap.h>

// An invalid bitmap when the bytes are not a readable PNG; nothing is reported or cached.
wxBitmap BitmapFromMemory(const void* data, int size);
// The held picture of that name (pictures.h); an invalid bitmap when there is none.
wxBitmap PictureBitmap(const char* name);

wxBitmap GetClearHistoryBitmap();
wxBitmap GetAddLayerBitmap();
wxBitmap GetDeleteLayerBitmap();
wxBitmap GetMoveLayerUpBitmap();
wxBitmap GetMoveLayerDownBitmap();
