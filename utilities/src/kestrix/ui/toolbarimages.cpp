/*
 * Looks a picture up by name and decodes its PNG bytes through an in-memory stream into a bitmap.
 * Each getter call decodes again, so a caller that needs a bitmap often should keep it.
 */
#include "toolbarimages.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "pictures.h"

wxBitmap BitmapFromMemory(const void* data, int size) {
  if (!data || size <= 0) return wxBitmap();
  // The stream reads the caller's bytes in place, so they must stay valid until decoding ends.
  wxMemoryInputStream stream(data, size_t(size));
  wxLogNull quiet;  // a broken picture is not worth a message box
  wxImage image;
  if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) return wxBitmap();
  return wxBitmap(image);
}

wxBitmap PictureBitmap(const char* name) {
  const TPicture* picture = FindPicture(name);
  return picture ? BitmapFromMemory(picture->bytes, int(picture->size)) : wxBitmap();
}

wxBitmap GetClearHistoryBitmap() { return PictureBitmap("clearhistory"); }
wxBitmap GetAddLayerBitmap() { return PictureBitmap("addlayer"); }
wxBitmap GetDeleteLayerBitmap() { return PictureBitmap("deletelayer"); }
wxBitmap GetMoveLayerUpBitmap() { return PictureBitmap("movelayerup"); }
wxBitmap GetMoveLayerDownBitmap() { return PictureBitmap("movelayerdown"); }
