#include "core/graphics/codecs/thumbnailreader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>
#include <png.h>

#include "core/graphics/codecs/imagesize.h"
#include "core/graphics/codecs/jpegglue.h"

namespace {

// Box-averages the rows of a source image into the thumbnail as they arrive, colours
// weighted by alpha: only one band of sums is held, whatever the source's size. rows of
// the image's height arrive, spread evenly over it (fewer for an interlaced image read by its last pass).
class TRowShrinker {
 public:
  void Begin(u32 sourceWidth, u32 sourceHeight, u32 rows, u32 maxSide, TThumbnail* out) {
    const u32 larger = sourceWidth > sourceHeight ? sourceWidth : sourceHeight;
    const auto fit = [&](u32 side) { return larger > maxSide ? u32(u64(side) * maxSide / larger) : side; };
    out->width = fit(sourceWidth) ? fit(sourceWidth) : 1;
    out->height = fit(sourceHeight) ? fit(sourceHeight) : 1;
    out->pixels.assign(size_t(out->width) * out->height * 4, 0);
    mOut = out;
    mRows = rows;
    mRow = mTargetRow = mBandRows = 0;
    mSums.assign(size_t(out->width) * 4, 0);
    mColumnOf.resize(sourceWidth);
    mColumnCount.assign(out->width, 0);
    for (u32 x = 0; x < sourceWidth; ++x) ++mColumnCount[mColumnOf[x] = u32(u64(x) * out->width / sourceWidth)];
  }

  void Add(const u8* row) {
    const u32 target = u32(u64(mRow) * mOut->height / mRows);
    if (target != mTargetRow) Flush(target);
    mTargetRow = target;
    // Colours are weighted by their alpha: what a transparent pixel stores shows nowhere.
    for (size_t x = 0; x < mColumnOf.size(); ++x) {
      u64* sum = &mSums[size_t(mColumnOf[x]) * 4];
      const u8* pixel = row + x * 4;
      for (int c = 0; c < 3; ++c) sum[c] += u64(pixel[c]) * pixel[3];
      sum[3] += pixel[3];
    }
    ++mBandRows;
    if (++mRow == mRows) Flush(mOut->height);
  }

 private:
  // Writes the band into its thumbnail row, and into the rows up to next that no source
  // row reaches.
  void Flush(u32 next) {
    const size_t rowBytes = size_t(mOut->width) * 4;
    u8* out = mOut->pixels.data() + mTargetRow * rowBytes;
    for (u32 x = 0; x < mOut->width; ++x) {
      const u64 n = u64(mColumnCount[x]) * mBandRows;
      const u64* sum = &mSums[size_t(x) * 4];
      const u64 alpha = sum[3];
      for (int c = 0; c < 3; ++c) out[x * 4 + c] = alpha ? u8((sum[c] + alpha / 2) / alpha) : 0;
      out[x * 4 + 3] = u8((alpha + n / 2) / n);
    }
    for (u32 y = mTargetRow + 1; y < next; ++y) std::copy_n(out, rowBytes, mOut->pixels.data() + y * rowBytes);
    std::fill(mSums.begin(), mSums.end(), 0);
    mBandRows = 0;
  }

  TThumbnail* mOut = nullptr;
  u32 mRows = 0, mRow = 0, mTargetRow = 0, mBandRows = 0;
  std::vector<u64> mSums;
  std::vector<u32> mColumnOf, mColumnCount;
};

struct TThumbError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// A thumbnail that cannot be made says so by its placeholder; the library's words are not
// wanted.
void JpegThumbFail(j_common_ptr cinfo) { longjmp(((TThumbError*)cinfo->err)->jump, 1); }
void JpegThumbQuiet(j_common_ptr, int) {}
void JpegThumbSilent(j_common_ptr) {}
void JpegThumbScanLimit(j_common_ptr cinfo) {
  if (((j_decompress_ptr)cinfo)->input_scan_number > kJpegMaxScans) JpegThumbFail(cinfo);
}

// Reached through a pointer only, so it stays valid across the library's long jumps.
struct TJpegThumbRead {
  jpeg_decompress_struct cinfo;
  TThumbError err;
  jpeg_progress_mgr progress;
  FILE* file = nullptr;
  u64 fileBytes = 0;
  u32 maxSide = 0;
  std::vector<u8> row;
  TRowShrinker shrink;
  TThumbnail* out = nullptr;
  const std::function<bool()>* goOn = nullptr;
};

// No object with a destructor may live in this frame: errors long-jump back into it.
bool RunJpegThumbnail(TJpegThumbRead* r) {
  jpeg_std_error(&r->err.mgr);
  r->err.mgr.error_exit = JpegThumbFail;
  r->err.mgr.emit_message = JpegThumbQuiet;
  r->err.mgr.output_message = JpegThumbSilent;
  r->cinfo.err = &r->err.mgr;
  if (setjmp(r->err.jump)) {
    jpeg_destroy_decompress(&r->cinfo);
    return false;
  }
  JpegCreateReader(&r->cinfo, &r->progress, JpegThumbScanLimit);
  jpeg_stdio_src(&r->cinfo, r->file);
  jpeg_read_header(&r->cinfo, TRUE);
  const u32 w = r->cinfo.image_width, h = r->cinfo.image_height;
  if (ThumbnailFitOf(w, h) != TThumbnailFit::kFits || !ImageFitsItsData(u64(w) * h, r->fileBytes))
    JpegThumbFail((j_common_ptr)&r->cinfo);
  r->cinfo.mem->max_memory_to_use = (long)JpegMemoryCap(&r->cinfo);
  r->cinfo.out_color_space = JCS_EXT_BGRA;
  // The decoder's smallest reduction that still leaves at least the thumbnail's size.
  const u32 larger = w > h ? w : h;
  u32 denominator = 8;
  while (denominator > 1 && (larger + denominator - 1) / denominator < r->maxSide) denominator /= 2;
  r->cinfo.scale_num = 1;
  r->cinfo.scale_denom = denominator;
  jpeg_start_decompress(&r->cinfo);
  if (r->cinfo.output_components != 4) JpegThumbFail((j_common_ptr)&r->cinfo);
  r->row.resize(size_t(r->cinfo.output_width) * 4);
  r->out->largestBuffer = r->row.size();
  r->shrink.Begin(r->cinfo.output_width, r->cinfo.output_height, r->cinfo.output_height, r->maxSide, r->out);
  while (r->cinfo.output_scanline < r->cinfo.output_height) {
    if (*r->goOn && !(*r->goOn)()) JpegThumbFail((j_common_ptr)&r->cinfo);
    JSAMPROW row = r->row.data();
    jpeg_read_scanlines(&r->cinfo, &row, 1);
    ++r->out->rowsDecoded;
    r->shrink.Add(row);
  }
  jpeg_finish_decompress(&r->cinfo);
  jpeg_destroy_decompress(&r->cinfo);
  return true;
}

void PngThumbFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngThumbWarning(png_structp, png_const_charp) {}

struct TPngThumbRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FILE* file = nullptr;
  u32 maxSide = 0;
  std::vector<u8> row;
  TRowShrinker shrink;
  TThumbnail* out = nullptr;
  const std::function<bool()>* goOn = nullptr;
};

// As for JPEG: nothing with a destructor lives in this frame.
bool RunPngThumbnail(TPngThumbRead* r) {
  png_structp png = r->png;
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, r->file);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  static const png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnused, int(sizeof kUnused / 5));
  png_read_info(png, r->info);
  const u32 w = png_get_image_width(png, r->info), h = png_get_image_height(png, r->info);
  if (ThumbnailFitOf(w, h) != TThumbnailFit::kFits) png_error(png, "size");
  // Every kind of pixel as 8-bit blue, green, red, alpha.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, r->info);
  if (png_get_rowbytes(png, r->info) != size_t(w) * 4) png_error(png, "row size");
  r->row.assign(size_t(w) * 4, 0);
  r->out->largestBuffer = r->row.size();
  // An interlaced image's last pass holds its odd rows whole; one of a single row is
  // built up in the row over every pass.
  const bool oddRowsOnly = passes > 1 && h > 1;
  r->shrink.Begin(w, h, oddRowsOnly ? h / 2 : h, r->maxSide, r->out);
  for (int pass = 0; pass < passes; ++pass)
    for (u32 y = 0; y < h; ++y) {
      if (*r->goOn && !(*r->goOn)()) png_error(png, "given up");
      png_read_row(png, r->row.data(), nullptr);
      if (pass + 1 < passes || (oddRowsOnly && y % 2 == 0)) continue;
      ++r->out->rowsDecoded;
      r->shrink.Add(r->row.data());
    }
  return true;
}

}  // namespace

TThumbnailFit ThumbnailFitOf(u32 width, u32 height) {
  if (!CheckImageSize(width, height, 4, nullptr, nullptr)) return TThumbnailFit::kPastImageBounds;
  if (u64(width) * height > kMaxThumbnailSourcePixels) return TThumbnailFit::kPastThumbnailCap;
  return TThumbnailFit::kFits;
}

bool ReadImageThumbnail(const char* path, char kind, u32 maxSide, TThumbnail* out,
                        const std::function<bool()>& goOn) {
  *out = TThumbnail();
  FILE* file = path && maxSide > 0 ? fopen(path, "rb") : nullptr;
  if (!file) return false;
  bool ok = false;
  if (kind == 'j') {
    auto r = std::make_unique<TJpegThumbRead>();
    r->file = file;
    r->maxSide = maxSide;
    r->out = out;
    r->goOn = &goOn;
    if (fseek(file, 0, SEEK_END) == 0) r->fileBytes = u64(ftell(file));
    rewind(file);
    ok = RunJpegThumbnail(r.get());
  } else if (kind == 'p') {
    auto r = std::make_unique<TPngThumbRead>();
    r->file = file;
    r->maxSide = maxSide;
    r->out = out;
    r->goOn = &goOn;
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngThumbFail, PngThumbWarning);
    if (r->png) r->info = png_create_info_struct(r->png);
    if (r->info) ok = RunPngThumbnail(r.get());
    if (r->png) png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, nullptr);
  }
  fclose(file);
  if (!ok) *out = TThumbnail();
  return ok;
}
