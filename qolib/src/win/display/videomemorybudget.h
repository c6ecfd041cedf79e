// The video memory the textures of limited script runs (an editor's layers) may hold on
// the display's device: what the device has, less kDisplayRoom kept for the display's own
// surfaces (primary, back and depth buffers, at a larger size after a resize) and the
// host's own textures. A texture past it is refused before it is decoded, so such scripts
// never drive the device out of video memory, which would switch the display to its
// low-memory configuration for good. Textures loaded outside a limited run (a game's) are
// not counted here: a game keeps the device's own answer.
#pragma once

#include <cstddef>

class TVideoMemoryBudget {
 public:
  // The bytes another counted texture may take now: the least of what the budget has
  // left and what the device has free, each less the display's room. Unlimited while no
  // device is open (there is nothing to run out of).
  static size_t GetRoom();
  // A counted texture takes its bytes, and gives them back when it is freed.
  static void Charge(size_t bytes);
  static void Release(size_t bytes);
  // What the counted textures hold now.
  static size_t GetCharged();

  static constexpr size_t kDisplayRoom = size_t(32) << 20;
  static constexpr size_t kUnlimited = ~size_t(0);
};
