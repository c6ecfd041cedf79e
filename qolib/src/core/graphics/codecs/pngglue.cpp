#include "core/graphics/codecs/pngglue.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

#include "core/files/safewriter.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/imagesize.h"

namespace {

// State of one load or save. It lives in the caller's frame and is reached through a
// pointer only, so its contents are still valid after a long jump back into setjmp.
struct TPngState {
  TFile* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;
  u8* buffer = nullptr;
  u8* palette = nullptr;
};

// Arguments and results of a load, kept apart from the library state.
struct TPngLoadArgs {
  const char* paletteFile;
  bool wantPaletteTable;
  bool paletted;
  u32 width = 0, height = 0;
  i32 channels = 0, side = 0, hasAlpha = 0;
};

}  // namespace

static void PngErrorHandler(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void PngWarningHandler(png_structp, png_const_charp) {}

static void PngReadData(png_structp png, png_bytep data, size_t count) {
  TFile* f = (TFile*)png_get_io_ptr(png);
  if (count > 0x7fffffff || FileRead(f, data, (i32)count) != (i32)count) png_error(png, "read");
}

static void PngWriteData(png_structp png, png_bytep data, size_t count) {
  TSafeWriter* out = (TSafeWriter*)png_get_io_ptr(png);
  if (!out->Write(data, count)) png_error(png, "write");
}

static void PngFlushData(png_structp) {}

static u32 ReadLe32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((u32)p[3] << 24); }

// Replaces the image's palette entries, in order, by those of a RIFF palette file:
// header "RIFF", size, form, chunk id, chunk size, version and count, then entries of
// red, green, blue, flags. Only as many entries as the image's palette has are taken.
static void ApplyPaletteFile(const char* name, png_colorp palette, int count) {
  TFile* f = FileOpen(name, kFileReadBinary);
  if (!f) return;
  u8 head[24];
  if (FileRead(f, head, 24) == 24 && memcmp(head, "RIFF", 4) == 0) {
    u32 chunkSize = ReadLe32(head + 16);
    u32 entries = chunkSize >= 4 ? (chunkSize - 4) / 4 : 0;
    if (entries > (u32)count) entries = (u32)count;
    for (u32 i = 0; i < entries; ++i) {
      u8 e[4];
      if (FileRead(f, e, 4) != 4) break;
      palette[i].red = e[0];
      palette[i].green = e[1];
      palette[i].blue = e[2];
    }
  }
  FileClose(f);
}

// The library part of a load. No object with a destructor may live in this frame: an
// error long-jumps back into it.
static bool RunPngLoad(TPngState* s, TPngLoadArgs* a) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_structp png = s->png;
  png_infop info = s->info;
  png_set_read_fn(png, s->file, PngReadData);
  png_set_sig_bytes(png, 8);
  // The library refuses larger headers itself, before it allocates anything.
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  // Texts, colour profiles and suggested palettes are never used, and a few kilobytes of
  // compressed text may inflate to megabytes each: they are passed over unread.
  static const png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnused, int(sizeof kUnused / 5));
  png_read_info(png, info);

  png_uint_32 w, h;
  int depth, colorType;
  png_get_IHDR(png, info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);

  png_colorp palette = nullptr;
  int paletteCount = 0;
  bool hasPalette = png_get_PLTE(png, info, &palette, &paletteCount) != 0 && palette;
  if (paletteCount > 256) paletteCount = 256;
  if (hasPalette && a->paletteFile && *a->paletteFile) {
    // The library keeps its own copy of the palette for the conversions: hand the
    // changed entries back to it.
    png_color changed[256];
    memcpy(changed, palette, sizeof(png_color) * (size_t)paletteCount);
    ApplyPaletteFile(a->paletteFile, changed, paletteCount);
    png_set_PLTE(png, info, changed, paletteCount);
    png_get_PLTE(png, info, &palette, &paletteCount);
  }

  png_bytep trans = nullptr;
  int transCount = 0;
  bool hasTrans = png_get_tRNS(png, info, &trans, &transCount, nullptr) != 0;
  bool transparentEntry = false;
  if (hasPalette && a->wantPaletteTable) {
    s->palette = (u8*)calloc(256, 4);
    if (!s->palette) png_error(png, "memory");
    int n = hasTrans && trans ? transCount : 0;
    if (n > paletteCount) n = paletteCount;
    for (int i = 0; i < paletteCount; ++i) {
      u8* e = s->palette + i * 4;
      e[0] = palette[i].blue;
      e[1] = palette[i].green;
      e[2] = palette[i].red;
      e[3] = i < n ? trans[i] : 255;
      if (e[3] < 255) transparentEntry = true;
    }
  }

  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    if (a->paletted)
      png_set_packing(png);
    else
      png_set_palette_to_rgb(png);
  }
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (hasTrans && !a->paletted) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  bool keepIndices = a->paletted && colorType == PNG_COLOR_TYPE_PALETTE;
  if (!keepIndices) {
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(png);
  }
  double fileGamma;
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);

  a->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || (a->paletted && transparentEntry) ? 1 : 0;

  png_read_update_info(png, info);
  png_get_IHDR(png, info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
  if (hasPalette && !a->paletted) a->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) ? 1 : 0;

  u32 side;
  u32 pixelBytes = keepIndices ? 1 : 4;
  if (!CheckImageSize(w, h, pixelBytes, &side, nullptr)) png_error(png, "size");
  size_t stride = (size_t)side * pixelBytes;
  // Whatever the conversions made of the rows, they must fit the buffer's rows.
  if (png_get_rowbytes(png, info) > stride) png_error(png, "row size");
  a->width = w;
  a->height = h;
  a->side = (i32)side;
  a->channels = png_get_channels(png, info);

  s->buffer = AllocImageBuffer(side, pixelBytes, w, h);
  s->rows = (png_bytep*)malloc(sizeof(png_bytep) * h);
  if (!s->buffer || !s->rows) png_error(png, "memory");
  for (u32 i = 0; i < h; ++i) s->rows[i] = s->buffer + (size_t)i * stride;
  NoteImageDecode();
  png_read_image(png, s->rows);
  return true;
}

i32 LoadPngImage(const char* file, u8** pixels, u32* width, u32* height, i32* channels, i32* side,
                 const u8 background[3], i32* hasAlpha, const char* paletteFile, u8** paletteTable,
                 i32 paletted) {
  TFile* f = file && *file ? FileOpen(file, kFileReadBinary) : nullptr;
  const i32 loaded =
      LoadPngFrom(f, pixels, width, height, channels, side, background, hasAlpha, paletteFile, paletteTable, paletted);
  FileClose(f);
  return loaded;
}

i32 LoadPngFrom(TFile* file, u8** pixels, u32* width, u32* height, i32* channels, i32* side,
                const u8 background[3], i32* hasAlpha, const char* paletteFile, u8** paletteTable, i32 paletted) {
  (void)background;
  if (paletteTable) *paletteTable = nullptr;
  TPngState s;
  TPngLoadArgs a{paletteFile, paletteTable != nullptr, paletted != 0};
  bool ok = false;
  u8 signature[8];
  s.file = file;
  if (s.file && FileRead(s.file, signature, 8) == 8 && png_sig_cmp(signature, 0, 8) == 0) {
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, PngErrorHandler, PngWarningHandler);
    if (s.png) s.info = png_create_info_struct(s.png);
    if (s.info) ok = RunPngLoad(&s, &a);
  }
  if (s.png) png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
  free(s.rows);
  if (!ok) {
    free(s.buffer);
    free(s.palette);
    // The caller loses its pointer either way: release what it held.
    free(*pixels);
    *pixels = nullptr;
    return 0;
  }
  free(*pixels);
  *pixels = s.buffer;
  if (width) *width = a.width;
  if (height) *height = a.height;
  if (channels) *channels = a.channels;
  if (side) *side = a.side;
  if (hasAlpha) *hasAlpha = a.hasAlpha;
  if (paletteTable)
    *paletteTable = s.palette;
  else
    free(s.palette);
  return 1;
}

// The library part of a save; as for loading, nothing with a destructor lives here.
static bool RunPngSave(TPngState* s, TSafeWriter* out, const u8* pixels, i32 width, i32 height, i32 pitch) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_structp png = s->png;
  png_set_write_fn(png, out, PngWriteData, PngFlushData);
  png_set_IHDR(png, s->info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, s->info);
  png_set_bgr(png);
  s->rows = (png_bytep*)malloc(sizeof(png_bytep) * (size_t)height);
  if (!s->rows) png_error(png, "memory");
  for (i32 i = 0; i < height; ++i) s->rows[i] = (png_bytep)(pixels + (size_t)i * (size_t)pitch);
  png_write_image(png, s->rows);
  png_write_end(png, nullptr);
  return true;
}

i32 SavePngImage(const char* file, const u8* pixels, i32 width, i32 height, i32 pitch) {
  if (!pixels || width <= 0 || height <= 0 || (i64)pitch < (i64)width * 4) return 0;
  if (!CheckImageSize((u64)width, (u64)height, 4, nullptr, nullptr)) return 0;
  TSafeWriter out;
  const TStr path = RealPathForWriting(file);
  if (path.IsEmpty() || !out.Begin(path)) return 0;
  TPngState s;
  bool ok = false;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, PngErrorHandler, PngWarningHandler);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (s.info) ok = RunPngSave(&s, &out, pixels, width, height, pitch);
  if (s.png) png_destroy_write_struct(&s.png, s.info ? &s.info : nullptr);
  free(s.rows);
  return ok && out.Commit() ? 1 : 0;
}
