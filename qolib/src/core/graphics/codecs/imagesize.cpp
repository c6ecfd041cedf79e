/*
 * Decides whether a declared image size may be decoded and lays out the buffer for it.
 * CheckImageSize applies the size expected on this thread, the side cap and the pixel limit, then
 * gives the row length that AllocImageBuffer takes. The expected size and the limit override are
 * per thread, while the decode count and hook are shared by all threads.
 */
#include "core/graphics/codecs/imagesize.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/base/log.h"
#include "core/base/settingsstore.h"

u32 SquareSide(u32 w, u32 h) {
  u32 larger = w > h ? w : h;
  u32 s = 1;
  while (s < larger && s < 0x80000000u) s <<= 1;
  return s;
}

u32 ImageBufferRows(u32 h) { return SquareSide(1, h); }

// The digits of a whole decimal number above 0 (at most 18 of them, so it fits); 0 for
// any other text ("1e9", "64M", "-5", " 100").
static u64 WholeNumber(const TStr& text) {
  const char* s = text.CStr();
  if (!*s || text.Length() > 18) return 0;
  u64 v = 0;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return 0;
    v = v * 10 + u64(*s - '0');
  }
  return v;
}

namespace {
// A thread that decodes for another takes the limit that thread read: the settings are
// that thread's to read.
thread_local u64 tPixelLimit = 0;
}  // namespace

void SetThreadImagePixelLimit(u64 pixels) { tPixelLimit = pixels; }

namespace {
thread_local u64 tExpectedWidth = 0, tExpectedHeight = 0;
thread_local bool tRefused = false;
thread_local u64 tRefusedWidth = 0, tRefusedHeight = 0;
}  // namespace

TExpectedImageSize::TExpectedImageSize(u32 width, u32 height) {
  tExpectedWidth = width;
  tExpectedHeight = height;
  // Clears a refusal left by an earlier object on this thread. Two must not overlap on one thread,
  // as the destructor drops the expectation instead of restoring an outer one.
  tRefused = false;
}

TExpectedImageSize::~TExpectedImageSize() { tExpectedWidth = tExpectedHeight = 0; }

bool TExpectedImageSize::Refused(u32* width, u32* height) const {
  if (!tRefused) return false;
  *width = u32(tRefusedWidth > 0xFFFFFFFFu ? 0xFFFFFFFFu : tRefusedWidth);
  *height = u32(tRefusedHeight > 0xFFFFFFFFu ? 0xFFFFFFFFu : tRefusedHeight);
  return true;
}

u64 MaxImagePixels() {
  // Tested first, so a thread with its own limit does not touch the settings.
  if (tPixelLimit) return tPixelLimit;
  const TStr text = GetSetting(kSettingMaxImagePixels, TStr());
  if (text.IsEmpty()) return kDefaultMaxImagePixels;
  const u64 v = WholeNumber(text);
  if (v > 0) return v;
  // One line per bad value, not one per image.
  static TStr sReported;
  if (sReported != text) {
    sReported = text;
    LogPrintf("Setting %s = \"%s\" is not a whole number of pixels; %llu kept", kSettingMaxImagePixels,
              text.CStr(), (unsigned long long)kDefaultMaxImagePixels);
  }
  return kDefaultMaxImagePixels;
}

namespace {
std::atomic<u64> gImageDecodes{0};
std::atomic<void (*)()> gDecodeHook{nullptr};
}  // namespace

void NoteImageDecode() {
  ++gImageDecodes;
  // The hook is loaded once into a local, so another thread clearing it between the test and the
  // call does no harm.
  if (void (*hook)() = gDecodeHook.load()) hook();
}
void QoSetImageDecodeHook(void (*hook)()) { gDecodeHook = hook; }
u64 QoImageDecodeCount() { return gImageDecodes; }

bool ImageFitsItsData(u64 samples, u64 fileBytes) { return samples <= fileBytes * kMaxSamplesPerFileByte; }

bool CheckImageSize(u64 w, u64 h, u32 bytesPerPixel, u32* rowPixels, u64* bytes) {
  // A width of 0 means nothing is expected. Only this mismatch is recorded for Refused; the limits
  // below just return false.
  if (tExpectedWidth && (w != tExpectedWidth || h != tExpectedHeight)) {
    tRefused = true;
    tRefusedWidth = w;
    tRefusedHeight = h;
    return false;
  }
  if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
  // The side cap above keeps this product within 2^26, so it cannot overflow.
  if (w * h > MaxImagePixels()) return false;
  u32 r = SquareSide((u32)w, 1);
  // For 640 x 480 at 4 bytes, rows are 1024 pixels and there are 512 of them: 2097152 bytes.
  u64 total = (u64)r * ImageBufferRows((u32)h) * bytesPerPixel;
  if (rowPixels) *rowPixels = r;
  if (bytes) *bytes = total;
  return true;
}

u8* AllocImageBuffer(u32 rowPixels, u32 bytesPerPixel, u32 w, u32 h) {
  const size_t stride = (size_t)rowPixels * bytesPerPixel;
  const u32 rows = ImageBufferRows(h);
  u8* buffer = (u8*)malloc(stride * rows);
  if (!buffer) return nullptr;
  size_t used = (size_t)w * bytesPerPixel;
  // For a 5 x 3 image at 4 bytes in rows of 8 pixels, the last 12 bytes of each 32-byte row are
  // cleared here, and the fourth row below.
  if (used < stride)
    for (u32 y = 0; y < h; ++y) memset(buffer + y * stride + used, 0, stride - used);
  memset(buffer + (size_t)h * stride, 0, stride * (rows - h));
  return buffer;
}
