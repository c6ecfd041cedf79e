#include "core/graphics/codecs/jpegcodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <jpeglib.h>

#include "core/base/log.h"
#include "core/files/safewriter.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/imagesize.h"
#include "core/graphics/codecs/jpegcodec_test_config.h"
#include "core/graphics/codecs/jpegglue.h"

static thread_local i32 gJpegLastCode = 0;
static thread_local u64 gJpegRowsDecoded = 0;
static thread_local i32 gJpegWarnings = 0;
static thread_local std::set<i32> gJpegCodes;

static void NoteMessage(i32 code) {
  gJpegLastCode = code;
  gJpegCodes.insert(code);
}

i32 QoJpegLastMessageCode() { return gJpegLastCode; }
bool QoJpegSawMessage(i32 code) { return gJpegCodes.count(code) != 0; }
i32 QoJpegWarningCount() { return gJpegWarnings; }
u64 QoJpegRowsDecoded() { return gJpegRowsDecoded; }
void QoJpegResetMessages() {
  gJpegRowsDecoded = 0;
  gJpegLastCode = 0;
  gJpegWarnings = 0;
  gJpegCodes.clear();
}

namespace {

struct TJpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// One decode; reached through a pointer so it survives a long jump (see RunJpegRead).
struct TJpegRead {
  jpeg_decompress_struct cinfo;
  TJpegError err;
  jpeg_progress_mgr progress;
  TFile* file = nullptr;
  u8* buffer = nullptr;
  u32 width = 0, height = 0, side = 0;
};

struct TJpegWrite {
  jpeg_compress_struct cinfo;
  TJpegError err;
  TSafeWriter* out = nullptr;
};

}  // namespace

static void JpegOutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  LogPrintf("JPEG: %s", text);
}

static void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  NoteMessage(cinfo->err->msg_code);
  ++gJpegWarnings;
  // The library counts warnings; only the first one of an image is worth a line.
  if (cinfo->err->num_warnings++ == 0) (*cinfo->err->output_message)(cinfo);
}

// Fatal library errors return to the call's setjmp instead of ending the process.
static void JpegErrorExit(j_common_ptr cinfo) {
  NoteMessage(cinfo->err->msg_code);
  (*cinfo->err->output_message)(cinfo);
  longjmp(((TJpegError*)cinfo->err)->jump, 1);
}

static void InstallErrorManager(TJpegError* err) {
  jpeg_std_error(&err->mgr);
  err->mgr.error_exit = JpegErrorExit;
  err->mgr.emit_message = JpegEmitMessage;
  err->mgr.output_message = JpegOutputMessage;
}

// Called by the library as it reads the file's data, an image row of blocks at a time.
static void RefuseScansPastTheCap(j_common_ptr cinfo) {
  const int scan = ((j_decompress_ptr)cinfo)->input_scan_number;
  if (scan <= kJpegMaxScans) return;
  LogPrintf("ReadJpegImage: more than %d scans refused", kJpegMaxScans);
  longjmp(((TJpegError*)cinfo->err)->jump, 1);
}

static bool ScanDataEnded(j_decompress_ptr cinfo) {
  const int marker = cinfo->unread_marker;
  return marker != 0 && (marker < JPEG_RST0 || marker > JPEG_RST0 + 7);
}

// Rows past the end of a file's data, as the library would decode them.
static void FillMissingRows(u8* buffer, size_t stride, u32 width, u32 from, u32 to) {
  for (u32 y = from; y < to; ++y) {
    u32* row = (u32*)(buffer + (size_t)y * stride);
    for (u32 x = 0; x < width; ++x) row[x] = 0xFF808080u;
  }
}

// No object with a destructor may live in this frame: errors long-jump back into it.
static bool RunJpegRead(TJpegRead* r) {
  InstallErrorManager(&r->err);
  r->cinfo.err = &r->err.mgr;
  if (setjmp(r->err.jump)) {
    jpeg_destroy_decompress(&r->cinfo);
    return false;
  }
  JpegCreateReader(&r->cinfo, &r->progress, RefuseScansPastTheCap);
  JpegFileSource(&r->cinfo, r->file);
  jpeg_read_header(&r->cinfo, TRUE);
  r->cinfo.out_color_space = JCS_EXT_BGRA;
  if (!CheckImageSize(r->cinfo.image_width, r->cinfo.image_height, 4, &r->side, nullptr)) {
    LogPrintf("ReadJpegImage: image size %ux%u refused", (unsigned)r->cinfo.image_width,
              (unsigned)r->cinfo.image_height);
    jpeg_destroy_decompress(&r->cinfo);
    return false;
  }
  if (!ImageFitsItsData((u64)r->cinfo.image_width * r->cinfo.image_height, (u64)r->file->Length())) {
    LogPrintf("ReadJpegImage: image size %ux%u refused: %d bytes cannot hold it", (unsigned)r->cinfo.image_width,
              (unsigned)r->cinfo.image_height, r->file->Length());
    jpeg_destroy_decompress(&r->cinfo);
    return false;
  }
  r->cinfo.mem->max_memory_to_use = (long)JpegMemoryCap(&r->cinfo);
  r->width = r->cinfo.image_width;
  r->height = r->cinfo.image_height;
  r->buffer = AllocImageBuffer(r->side, 4, r->width, r->height);
  if (!r->buffer) {
    jpeg_destroy_decompress(&r->cinfo);
    return false;
  }
  NoteImageDecode();
  jpeg_start_decompress(&r->cinfo);
  if (r->cinfo.output_components != 4 || r->cinfo.output_width != r->width ||
      r->cinfo.output_height != r->height) {
    jpeg_destroy_decompress(&r->cinfo);
    return false;
  }
  // A single scan is decoded as it is read. Once its data has ended (a marker other than a
  // restart met inside it, the one given for a file that ends early included), the band
  // of rows being put out then, the next one (read ahead for smoothing) and the one after
  // it (smoothed against that one) are the last that differ from what the library makes
  // from nothing: opaque mid-grey. (A file of several scans was read whole before the
  // first row.)
  const bool sequential = !jpeg_has_multiple_scans(&r->cinfo);
  const u32 band = (u32)r->cinfo.max_v_samp_factor * DCTSIZE;
  u32 lastRow = r->height;
  size_t stride = (size_t)r->side * 4;
  while (r->cinfo.output_scanline < lastRow) {
    JSAMPROW row = r->buffer + (size_t)r->cinfo.output_scanline * stride;
    jpeg_read_scanlines(&r->cinfo, &row, 1);
    if (sequential && lastRow == r->height && ScanDataEnded(&r->cinfo)) {
      const u32 bandEnd = (r->cinfo.output_scanline + band - 1) / band * band + 2 * band;
      lastRow = bandEnd < r->height ? bandEnd : r->height;
    }
  }
  gJpegRowsDecoded += lastRow;
  if (lastRow < r->height) {
    FillMissingRows(r->buffer, stride, r->width, lastRow, r->height);
    jpeg_abort_decompress(&r->cinfo);
    jpeg_destroy_decompress(&r->cinfo);
    return true;
  }
  jpeg_finish_decompress(&r->cinfo);
  jpeg_destroy_decompress(&r->cinfo);
  return true;
}

bool ReadJpegImage(const char* file, u8** pixels, u32* width, u32* height, i32* side) {
  *pixels = nullptr;
  TFile f;
  return file && *file && f.Open(file, kFileReadBinary) && ReadJpegImage(f, pixels, width, height, side);
}

bool ReadJpegImage(TFile& file, u8** pixels, u32* width, u32* height, i32* side) {
  *pixels = nullptr;
  TJpegRead* r = new TJpegRead();
  r->file = &file;
  bool ok = RunJpegRead(r);
  if (ok) {
    *pixels = r->buffer;
    if (width) *width = r->width;
    if (height) *height = r->height;
    if (side) *side = (i32)r->side;
  } else {
    free(r->buffer);
  }
  delete r;
  return ok;
}

static bool RunJpegWrite(TJpegWrite* w, f32 quality, i32 width, i32 height, i32 rowBytes, const u8* pixels) {
  InstallErrorManager(&w->err);
  w->cinfo.err = &w->err.mgr;
  if (setjmp(w->err.jump)) {
    jpeg_destroy_compress(&w->cinfo);
    return false;
  }
  jpeg_create_compress(&w->cinfo);
  w->cinfo.image_width = (JDIMENSION)width;
  w->cinfo.image_height = (JDIMENSION)height;
  w->cinfo.input_components = 4;
  w->cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&w->cinfo);
  jpeg_set_quality(&w->cinfo, (int)(quality * 100.0f), TRUE);
  JpegFileDestination(&w->cinfo, w->out);
  jpeg_start_compress(&w->cinfo, TRUE);
  while (w->cinfo.next_scanline < w->cinfo.image_height) {
    JSAMPROW row = (JSAMPROW)(pixels + (size_t)w->cinfo.next_scanline * (size_t)rowBytes);
    jpeg_write_scanlines(&w->cinfo, &row, 1);
  }
  jpeg_finish_compress(&w->cinfo);
  bool failed = JpegDestinationFailed(&w->cinfo);
  jpeg_destroy_compress(&w->cinfo);
  return !failed;
}

bool WriteJpegImage(const char* file, f32 quality, i32 width, i32 height, i32 rowBytes, const u8* pixels) {
  if (!pixels || width <= 0 || height <= 0 || (i64)rowBytes < (i64)width * 4) return false;
  if (!CheckImageSize((u64)width, (u64)height, 4, nullptr, nullptr)) return false;
  TSafeWriter out;
  const TStr path = RealPathForWriting(file);
  if (path.IsEmpty() || !out.Begin(path)) return false;
  TJpegWrite* w = new TJpegWrite();
  w->out = &out;
  bool ok = RunJpegWrite(w, quality, width, height, rowBytes, pixels);
  delete w;
  return ok && out.Commit();
}

void FreeJpegImage(u8* pixels) { free(pixels); }
