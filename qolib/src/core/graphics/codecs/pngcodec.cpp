/*
 * Adapts the texture calls to the general PNG loader and saver, fixing the options textures do not
 * use and turning 1 or 0 into a bool.
 */
#include "core/graphics/codecs/pngcodec.h"

#include <cstdlib>

#include "core/files/tfile.h"
#include "core/graphics/codecs/pngglue.h"

bool ReadPngImage(const char* file, u8** pixels, u32* width, u32* height, i32* side, u32* colour,
                  bool* hasAlpha) {
  *pixels = nullptr;
  TFile f;
  return file && *file && f.Open(file, kFileReadBinary) && ReadPngImage(f, pixels, width, height, side, colour, hasAlpha);
}

// LoadPngFrom frees whatever *pixels holds, so it is nulled first: a caller may pass an
// uninitialised pointer. Palette images come back as 4-byte pixels, since paletted is 0.
bool ReadPngImage(TFile& file, u8** pixels, u32* width, u32* height, i32* side, u32* colour, bool* hasAlpha) {
  *pixels = nullptr;
  u8 rgb[3] = {0, 0, 0};
  i32 channels = 0, alpha = 0;
  if (!LoadPngFrom(&file, pixels, width, height, &channels, side, rgb, &alpha, nullptr, nullptr, 0)) return false;
  if (colour) *colour = rgb[0] | (rgb[1] << 8) | ((u32)rgb[2] << 16);
  if (hasAlpha) *hasAlpha = alpha != 0;
  return true;
}

bool WritePngImage(const char* file, f32 quality, i32 width, i32 height, i32 rowBytes, const u8* pixels) {
  (void)quality;
  return SavePngImage(file, pixels, width, height, rowBytes) != 0;
}

void FreePngImage(u8* pixels) { free(pixels); }
