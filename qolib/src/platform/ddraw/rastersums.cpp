/*
 * Lets several threads draw an additive primitive list without cutting primitives between them:
 * each draws into a zeroed image of its own, and the images are then summed into the target. A
 * caller tests the state and the cost, sizes the images with Prepare, draws through the state that
 * Into returns and notes with Touch where it drew. AddTo sums the noted rows and zeroes the images
 * there, which readies them for the next draw. Reset only forgets the rectangles, so a noted row
 * that was not added would leave its pixels behind.
 */
#include "platform/ddraw/rastersums.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/ddraw/d3d.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Adds the bytes of `from` into `to`, saturating, and clears `from`.
void AddAndClear(uint8_t* to, uint8_t* from, size_t bytes) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= bytes; i += 16) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_adds_epu8(t, f));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(from + i), zero);
  }
#endif
  // Takes the bytes left over from the vectors, or all of them without SSE2. The sum is formed as
  // int, so 200 + 100 is cut to 255 instead of wrapping to 44.
  for (; i < bytes; ++i) {
    to[i] = uint8_t(std::min(255, to[i] + from[i]));
    from[i] = 0;
  }
}

// Adding an image's pixel into the target costs about this share of drawing a pixel:
// the images added may hold this many times the pixels drawn, at most.
constexpr double kAddedPerDrawn = 0.5;

struct TRect {
  int left, top, right, bottom;
};

// The pixels `reach` covers within the clip rectangle (and [0, width) x [0, height)),
// with a pixel to spare.
TRect ReachRect(const TQoReach& reach, const TQoRasterState& state, int width, int height) {
  const float clipLeft = float(std::max(state.clipLeft, 0)), clipTop = float(std::max(state.clipTop, 0));
  const float clipRight = float(std::min(state.clipRight, width)), clipBottom = float(std::min(state.clipBottom, height));
  if (reach.all) return {int(clipLeft), int(clipTop), int(clipRight), int(clipBottom)};
  // Within the clip before turning into integers: positions may be far off screen.
  auto within = [](float v, float lo, float hi) { return int(std::clamp(v, lo, hi)); };
  // Right and bottom are exclusive: a reach from 10.2 to 20.5 gives [9, 23) before the clip.
  return {within(std::floor(reach.left) - 1.0f, clipLeft, clipRight), within(std::floor(reach.top) - 1.0f, clipTop, clipBottom),
          within(std::ceil(reach.right) + 2.0f, clipLeft, clipRight), within(std::ceil(reach.bottom) + 2.0f, clipTop, clipBottom)};
}

}  // namespace

bool QoSumsPay(const TQoReach& reach, const TQoRasterState& state, double pixels, int images) {
  const TRect r = ReachRect(reach, state, INT_MAX, INT_MAX);
  const double area = double(std::max(r.right - r.left, 0)) * double(std::max(r.bottom - r.top, 0));
  // Two images over 100 x 100 pixels cost 20000 additions, which pays from 40000 drawn pixels on.
  return double(images) * area <= kAddedPerDrawn * pixels;
}

bool QoDrawsSums(const TQoRasterState& st) {
  // The source factors that read the source alone; the target kept whole (factor one).
  const bool sourceOnly = st.srcBlend >= D3DBLEND_ZERO && st.srcBlend <= D3DBLEND_INVSRCALPHA;
  return st.blend && st.destBlend == D3DBLEND_ONE && sourceOnly && !st.depth && st.targetLayout.IsArgb32();
}

void TQoRasterSums::Prepare(int images, int width, int height) {
  // The images' pitch follows mWidth, so images of another size cannot be reused and are dropped.
  if (width != mWidth || height != mHeight) {
    mImages.clear();
    mWidth = width;
    mHeight = height;
  }
  while (int(mImages.size()) < images) {
    TImage image;
    image.pixels.reset(static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 4)));
    if (!image.pixels) break;  // the caller draws with fewer
    mImages.push_back(std::move(image));
  }
  Reset();
}

TQoRasterState TQoRasterSums::Into(const TQoRasterState& state, int k) {
  TQoRasterState into = state;
  into.target = mImages[size_t(k)].pixels.get();
  into.targetPitch = mWidth * 4;
  into.clipRight = std::min(into.clipRight, mWidth);
  into.clipBottom = std::min(into.clipBottom, mHeight);
  return into;
}

void TQoRasterSums::Touch(int k, const TQoReach& reach, const TQoRasterState& state) {
  const auto [left, top, right, bottom] = ReachRect(reach, state, mWidth, mHeight);
  if (left >= right || top >= bottom) return;
  TImage& image = mImages[size_t(k)];
  // An empty rectangle is replaced, not joined: its zeros would stretch the union to the target's
  // corner.
  if (image.left >= image.right) {
    image.left = left, image.top = top, image.right = right, image.bottom = bottom;
    return;
  }
  image.left = std::min(image.left, left);
  image.top = std::min(image.top, top);
  image.right = std::max(image.right, right);
  image.bottom = std::max(image.bottom, bottom);
}

int TQoRasterSums::Top() const {
  int top = INT_MAX;
  for (const TImage& image : mImages)
    if (image.left < image.right) top = std::min(top, image.top);
  // With nothing drawn this gives 0, as Bottom() does, so the row range is empty.
  return top == INT_MAX ? 0 : top;
}

int TQoRasterSums::Bottom() const {
  int bottom = 0;
  for (const TImage& image : mImages)
    if (image.left < image.right) bottom = std::max(bottom, image.bottom);
  return bottom;
}

void TQoRasterSums::AddTo(const TQoRasterState& state, int top, int bottom) {
  const size_t pitch = size_t(mWidth) * 4;
  for (TImage& image : mImages) {
    if (image.left >= image.right) continue;
    const size_t bytes = size_t(image.right - image.left) * 4;
    // The rectangles are only read here, so threads adding disjoint rows share no data that
    // changes.
    for (int y = std::max(top, image.top); y < std::min(bottom, image.bottom); ++y)
      AddAndClear(state.target + size_t(y) * size_t(state.targetPitch) + size_t(image.left) * 4,
                  image.pixels.get() + size_t(y) * pitch + size_t(image.left) * 4, bytes);
  }
}

void TQoRasterSums::Reset() {
  for (TImage& image : mImages) image.left = image.top = image.right = image.bottom = 0;
}
