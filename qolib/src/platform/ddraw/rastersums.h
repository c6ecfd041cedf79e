// Draws that only add to the target: each pixel gains a term of the primitive alone,
// saturating at 255 (an additive blend). The order of such primitives does not change
// the result, so threads may each draw whole primitives into an image of their own,
// the images then added into the target: no primitive is cut between threads.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/ddraw/raster.h"

// True when drawing with the state adds to each byte of the target's 32-bit pixels a
// term that does not read the target, saturating: for any order of the primitives the
// pixels come out the same. (The unused byte of a target without alpha is summed too,
// as the fast pixel loops do; the general one clears it.)
bool QoDrawsSums(const TQoRasterState& state);

// The pixels that primitives reach, from their vertices' screen positions with a pixel
// to spare; a position not known (NaN, cut at the near plane) reaches every pixel.
struct TQoReach {
  float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  bool all = false;
  // Plain comparisons (a NaN compares false and is kept out): the library's fmin is a
  // call a vertex.
  void Add(float x, float y) {
    all = all || x != x || y != y;
    left = x < left ? x : left, right = x > right ? x : right;
    top = y < top ? y : top, bottom = y > bottom ? y : bottom;
  }
  void Join(const TQoReach& other) {
    all = all || other.all;
    left = std::min(left, other.left), right = std::max(right, other.right);
    top = std::min(top, other.top), bottom = std::max(bottom, other.bottom);
  }
};

// True when adding `images` images into the target over what `reach` covers (within the
// state's clip rectangle) costs little beside drawing `pixels` pixels: an effect spread
// thin over the screen is better drawn in bands.
bool QoSumsPay(const TQoReach& reach, const TQoRasterState& state, double pixels, int images);

// Images of the target's size, one for each thread drawing sums. Outside the rectangles
// noted as drawn they hold zero, and adding them into the target clears them again.
class TQoRasterSums {
 public:
  // `images` images for a target of width x height pixels.
  void Prepare(int images, int width, int height);
  // The state drawing into image k instead of the target.
  TQoRasterState Into(const TQoRasterState& state, int k);
  // The images there are (fewer than asked when memory ran out).
  int Images() const { return int(mImages.size()); }
  // Image k was drawn where `reach` says, within the state's clip rectangle.
  void Touch(int k, const TQoReach& reach, const TQoRasterState& state);
  // The rows drawn in any image: [Top(), Bottom()), empty when nothing was drawn.
  int Top() const;
  int Bottom() const;
  // Adds the images' rows [top, bottom) into the state's target, saturating, and clears
  // them there. Threads may add disjoint rows at once.
  void AddTo(const TQoRasterState& state, int top, int bottom);
  // Forgets the drawn rectangles, once every drawn row was added.
  void Reset();

 private:
  struct TFree {
    void operator()(void* p) const { std::free(p); }
  };
  struct TImage {
    std::unique_ptr<uint8_t, TFree> pixels;  // zeroed by the allocator, pages touched only where drawn
    int left = 0, top = 0, right = 0, bottom = 0;  // drawn since the last add
  };
  std::vector<TImage> mImages;
  int mWidth = 0, mHeight = 0;
};
