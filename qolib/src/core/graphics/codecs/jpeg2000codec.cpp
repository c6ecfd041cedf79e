/*
 * Decodes a JPEG 2000 file, either a JP2 or a bare code stream, into 8-bit, four-byte pixels
 * through OpenJPEG. ReadJpeg2000Image matches the signature against the registered formats, checks
 * the header, wraps the file in a stream of callbacks and passes it to DecodeStream, whose result
 * ConvertImage repacks into a buffer with power-of-two sides. RegisterJpeg2000Codecs must have run
 * first, as an empty format table makes every read fail. The caller owns the pixels and releases
 * them with FreeJpeg2000Image.
 */
#include "core/graphics/codecs/jpeg2000codec.h"

#include <openjpeg.h>

#include <cstdlib>
#include <cstring>

#include "core/base/log.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/imagesize.h"
#include "core/graphics/codecs/jpeg2000header.h"

namespace {

struct TJpeg2000Format {
  const char* name;
  OPJ_CODEC_FORMAT codec;
};

const TJpeg2000Format kJp2Format = {"jp2", OPJ_CODEC_JP2};
const TJpeg2000Format kJpcFormat = {"jpc", OPJ_CODEC_J2K};

// The decoder's component samples may not exceed this many bytes in all.
const u64 kMaxSampleBytes = 1ull << 30;

}  // namespace

static const TJpeg2000Format* gJpeg2000Formats[2];
static i32 gJpeg2000FormatCount = 0;

void RegisterJpeg2000Codecs() {
  static bool sAtExit = false;
  gJpeg2000Formats[0] = &kJp2Format;
  gJpeg2000Formats[1] = &kJpcFormat;
  gJpeg2000FormatCount = 2;
  // Registering again after a clear is allowed, but the exit handler must be added just once.
  if (!sAtExit) {
    sAtExit = true;
    atexit(ClearJpeg2000Codecs);
  }
}

// Dropping the count is enough: FindFormat then looks at no entry, so later reads fail as for an
// unknown format.
void ClearJpeg2000Codecs() { gJpeg2000FormatCount = 0; }

i32 GetJpeg2000CodecCount() { return gJpeg2000FormatCount; }

// The format whose signature starts the file, if it is registered.
static const TJpeg2000Format* FindFormat(const u8* head, i32 n) {
  static const u8 kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  static const u8 kJpcSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};
  const char* name = nullptr;
  // The length is tested before the bytes, since a short file leaves the rest of the caller's head
  // array unset.
  if (n >= 12 && memcmp(head, kJp2Signature, 12) == 0)
    name = "jp2";
  else if (n >= 4 && memcmp(head, kJpcSignature, 4) == 0)
    name = "jpc";
  if (!name) return nullptr;
  for (i32 i = 0; i < gJpeg2000FormatCount; ++i)
    if (strcmp(gJpeg2000Formats[i]->name, name) == 0) return gJpeg2000Formats[i];
  return nullptr;
}

i32 Jpeg2000StreamRead(TFile* file, u8* buffer, i32 count) { return FileRead(file, buffer, count); }

i32 Jpeg2000StreamSeek(TFile* file, i32 offset, i32 origin) {
  static const i32 kEngineOrigin[3] = {kSeekStart, kSeekCurrent, kSeekEnd};
  if (origin < 0 || origin > 2) return -1;
  FileSeek(file, offset, kEngineOrigin[origin]);
  return offset;
}

i32 Jpeg2000StreamClose(TFile* file) {
  file->Close();
  return 0;
}

static OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T count, void* user) {
  // The engine's read takes a 32-bit count. A smaller read is fine, as OpenJPEG asks again for
  // what it still needs.
  if (count > 0x7fffffff) count = 0x7fffffff;
  i32 n = Jpeg2000StreamRead((TFile*)user, (u8*)buffer, (i32)count);
  // OpenJPEG takes -1, not 0, as the end of the stream, so both an end and a failed read are
  // turned into it. ReadJpeg2000Image tells them apart afterwards by the file's failure text.
  return n > 0 ? (OPJ_SIZE_T)n : (OPJ_SIZE_T)-1;
}

static OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user) {
  TFile* f = (TFile*)user;
  i64 pos = FileTell(f);
  i64 length = f->Length();
  // The target is held inside the file and the distance really moved is returned: at byte 100 of
  // 120, a skip of 50 stops at 120 and returns 20.
  i64 target = pos + count;
  if (target < 0) target = 0;
  if (target > length) target = length;
  Jpeg2000StreamSeek(f, (i32)target, 0);
  return (OPJ_OFF_T)(target - pos);
}

static OPJ_BOOL StreamSeek(OPJ_OFF_T position, void* user) {
  TFile* f = (TFile*)user;
  if (position < 0 || position > f->Length()) return OPJ_FALSE;
  Jpeg2000StreamSeek(f, (i32)position, 0);
  return OPJ_TRUE;
}

void* OpenJpeg2000Stream(TFile* file) {
  if (!file || !file->IsOpen()) return nullptr;
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  if (!stream) return nullptr;
  // With no free function the stream merely borrows the file: destroying it does not close the
  // file, which must stay open as long as the stream is used.
  opj_stream_set_user_data(stream, file, nullptr);
  // OpenJPEG needs the length to know how many bytes are left, which it uses to check sizes given
  // in the file.
  opj_stream_set_user_data_length(stream, (OPJ_UINT64)file->Length());
  opj_stream_set_read_function(stream, StreamRead);
  opj_stream_set_skip_function(stream, StreamSkip);
  opj_stream_set_seek_function(stream, StreamSeek);
  return stream;
}

static void LogDecoderError(const char* message, void*) { LogPrintf("ReadJpeg2000Image: %s", message); }
static void IgnoreDecoderMessage(const char*, void*) {}

// Sample of a component at image pixel (x, y), scaled to 8 bits. Subsampled components
// are stretched over the image.
static u8 Sample(const opj_image_comp_t& c, u32 x, u32 y) {
  u32 cx = c.dx > 1 ? x / c.dx : x;
  u32 cy = c.dy > 1 ? y / c.dy : y;
  // Rounding can leave a subsampled component short of the last column: with a step of 2 and 2
  // samples per row, pixel 4 maps to sample 2 and is held at 1.
  if (cx >= c.w) cx = c.w - 1;
  if (cy >= c.h) cy = c.h - 1;
  i64 v = c.data[(size_t)cy * c.w + cx];
  // Signed samples are moved up by half their range to start at 0. At 12 bits, -2048 becomes 0 and
  // 2047 becomes 4095, which the shift by 4 below turns into 255.
  if (c.sgnd && c.prec > 0) v += (i64)1 << (c.prec - 1);
  if (c.prec < 8)
    v <<= (8 - c.prec);
  else if (c.prec > 8)
    v >>= (c.prec - 8);
  return (u8)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The precision bound keeps the shifts in Sample within 64 bits, and the sides above 0 keep its
// clamps from going below zero.
static bool Usable(const opj_image_comp_t* c) { return c && c->data && c->w > 0 && c->h > 0 && c->prec <= 32; }

// Writes byte k of every image pixel from the component, or fill when it is unusable.
static void FillByte(u8* buffer, u32 side, u32 w, u32 h, u32 k, const opj_image_comp_t* c, u8 fill) {
  bool usable = Usable(c);
  for (u32 y = 0; y < h; ++y) {
    // Rows are side pixels apart, not w, and k picks one byte of each four-byte pixel.
    u8* p = buffer + ((size_t)y * side) * 4 + k;
    for (u32 x = 0; x < w; ++x, p += 4) *p = usable ? Sample(*c, x, y) : fill;
  }
}

// Continues every row with its last pixel and repeats the last row down to the buffer's end.
static void FillEdges(u32* pixels, u32 side, u32 w, u32 h) {
  // Rows are widened first, so that the copies below repeat complete rows. Both steps read the
  // pixel or row before the edge and so need w and h of at least 1, which CheckImageSize ensures.
  for (u32 y = 0; y < h; ++y) {
    u32* row = pixels + (size_t)y * side;
    for (u32 x = w; x < side; ++x) row[x] = row[w - 1];
  }
  const u32 rows = ImageBufferRows(h);
  for (u32 y = h; y < rows; ++y) memcpy(pixels + (size_t)y * side, pixels + (size_t)(y - 1) * side, side * 4);
}

static u8* ConvertImage(const opj_image_t* image, u32 w, u32 h, u32 side, u64 bytes, bool* hasAlpha) {
  u8* buffer = (u8*)calloc(1, (size_t)bytes);
  if (!buffer) return nullptr;
  *hasAlpha = false;
  // Fewer than three components cannot make a colour, so the first one fills all three colour
  // bytes. Such an image comes out opaque, even if a further component is marked as alpha.
  bool grey = image->color_space == OPJ_CLRSPC_GRAY || image->numcomps < 3;
  if (grey) {
    const opj_image_comp_t* c = image->numcomps > 0 ? &image->comps[0] : nullptr;
    for (u32 k = 0; k < 3; ++k) FillByte(buffer, side, w, h, k, c, 0);
    FillByte(buffer, side, w, h, 3, nullptr, 255);
  } else {
    // Colour components in order red, green, blue; alpha is the one the file marks so.
    const opj_image_comp_t* colour[3] = {nullptr, nullptr, nullptr};
    const opj_image_comp_t* alpha = nullptr;
    i32 n = 0;
    for (u32 i = 0; i < image->numcomps; ++i) {
      const opj_image_comp_t* c = &image->comps[i];
      if (c->alpha) {
        if (!alpha) alpha = c;
      } else if (n < 3) {
        colour[n++] = c;
      }
    }
    // Bytes are stored blue, green, red, alpha, hence the reversed indices. A colour without
    // usable samples becomes 0, and a missing alpha 255.
    FillByte(buffer, side, w, h, 0, colour[2], 0);
    FillByte(buffer, side, w, h, 1, colour[1], 0);
    FillByte(buffer, side, w, h, 2, colour[0], 0);
    FillByte(buffer, side, w, h, 3, alpha, 255);
    *hasAlpha = Usable(alpha);
  }
  FillEdges((u32*)buffer, side, w, h);
  return buffer;
}

static u8* DecodeStream(void* stream, OPJ_CODEC_FORMAT format, u32* width, u32* height, u32* side,
                        bool* hasAlpha) {
  opj_codec_t* codec = opj_create_decompress(format);
  if (!codec) return nullptr;
  opj_set_error_handler(codec, LogDecoderError, nullptr);
  opj_set_warning_handler(codec, IgnoreDecoderMessage, nullptr);
  opj_set_info_handler(codec, IgnoreDecoderMessage, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  opj_image_t* image = nullptr;
  u8* buffer = nullptr;
  if (opj_setup_decoder(codec, &params) && opj_read_header((opj_stream_t*)stream, codec, &image) && image) {
    // The header's sizes are checked before the decoder allocates the samples.
    u64 w = image->x1 > image->x0 ? (u64)image->x1 - image->x0 : 0;
    u64 h = image->y1 > image->y0 ? (u64)image->y1 - image->y0 : 0;
    u64 bytes;
    // The order matters: once the sides have passed, the product below cannot overflow. OpenJPEG
    // holds each sample in 4 bytes, so 8192 x 8192 with four components comes to exactly 2^30 and
    // passes, while a fifth component is refused.
    bool sane = CheckImageSize(w, h, 4, side, &bytes) && image->numcomps > 0 &&
                w * h * image->numcomps * 4 <= kMaxSampleBytes;
    if (!sane) LogPrintf("ReadJpeg2000Image: image size %llux%llu refused", (unsigned long long)w,
                         (unsigned long long)h);
    if (sane) NoteImageDecode();
    if (sane && opj_decode(codec, (opj_stream_t*)stream, image) &&
        opj_end_decompress(codec, (opj_stream_t*)stream)) {
      *width = (u32)w;
      *height = (u32)h;
      buffer = ConvertImage(image, (u32)w, (u32)h, *side, bytes, hasAlpha);
    }
  }
  // Reached on success and failure alike. The pixels were copied into their own buffer, so the
  // image can go; the stream is left to the caller.
  if (image) opj_image_destroy(image);
  opj_destroy_codec(codec);
  return buffer;
}

bool ReadJpeg2000Image(const char* file, u8** pixels, u32* width, u32* height, i32* side, bool* hasAlpha) {
  *pixels = nullptr;
  TFile f;
  return file && f.Open(file, kFileReadBinary) && ReadJpeg2000Image(f, pixels, width, height, side, hasAlpha);
}

bool ReadJpeg2000Image(TFile& f, u8** pixels, u32* width, u32* height, i32* side, bool* hasAlpha) {
  *pixels = nullptr;
  // Reading starts from the beginning wherever the caller left the file.
  f.Seek(0, kSeekStart);
  u8 head[12];
  i32 n = f.Read(head, 12);
  const TJpeg2000Format* format = FindFormat(head, n);
  if (!format || !CheckJpeg2000Header(&f, format->codec == OPJ_CODEC_JP2)) return false;
  // The signature and header checks moved the position, and the decoder must see the file from its
  // first byte.
  f.Seek(0, kSeekStart);
  void* stream = OpenJpeg2000Stream(&f);
  if (!stream) return false;
  u32 w = 0, h = 0, s = 0;
  bool alpha = false;
  u8* buffer = DecodeStream(stream, format->codec, &w, &h, &s, &alpha);
  // Destroyed before the file is closed, because its callbacks use the file.
  opj_stream_destroy((opj_stream_t*)stream);
  // The decoder takes a short stream for a truncated image: a failed read is no image.
  if (buffer && !f.GetFailure().empty()) {
    LogPrintf("ReadJpeg2000Image: %s", f.GetFailure().c_str());
    free(buffer);
    buffer = nullptr;
  }
  Jpeg2000StreamClose(&f);
  if (!buffer) return false;
  *pixels = buffer;
  // The outputs other than pixels may be null and are written on success only; on failure pixels
  // is null.
  if (width) *width = w;
  if (height) *height = h;
  if (side) *side = (i32)s;
  if (hasAlpha) *hasAlpha = alpha;
  return true;
}

void FreeJpeg2000Image(u8* pixels) { free(pixels); }
