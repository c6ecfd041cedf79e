#include "toolbarimages.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "toolart.h"

wxBitmap BitmapFromMemory(const void* data, int size) {
  if (!data || size <= 0) return wxBitmap();
  wxMemoryInputStream stream(data, size_t(size));
  wxLogNull quiet;  // a broken picture is not worth a message box
  wxImage image;
  if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) return wxBitmap();
  return wxBitmap(image);
}

wxBitmap ToolBitmap(const char* name, int scale) {
  const TToolArt* art = FindToolArt(name);
  const int size = kToolArtSize * scale;
  wxImage image(size, size);
  image.SetAlpha();
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const char pixel = art ? art->rows[y / scale][x / scale] : '.';
      const unsigned char grey = pixel == '#' ? 0 : 160;
      image.SetRGB(x, y, grey, grey, grey);
      image.SetAlpha(x, y, pixel == '#' || pixel == '+' ? 255 : 0);
    }
  return wxBitmap(image);
}

wxBitmap GetClearHistoryBitmap() { return ToolBitmap("ClearHistory", 1); }
wxBitmap GetAddLayerBitmap() { return ToolBitmap("AddLayer", 1); }
wxBitmap GetDeleteLayerBitmap() { return ToolBitmap("DeleteLayer", 1); }
wxBitmap GetMoveLayerUpBitmap() { return ToolBitmap("MoveLayerUp", 1); }
wxBitmap GetMoveLayerDownBitmap() { return ToolBitmap("MoveLayerDown", 1); }
