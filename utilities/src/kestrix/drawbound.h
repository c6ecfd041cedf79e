// The most particles one frame of the preview draws, over every layer and every effect
// the layers place: a frame at the bound is drawn within a quarter of a second, whatever
// the layers ask for. Past it the oldest particles of each system are drawn, in drawing
// order, until the bound is reached; the rest wait for a frame with room, and the Output
// pane says so once. Games draw everything: the bound holds only inside a preview frame.
#pragma once

#include <string>

#include "core/base/qotypes.h"

constexpr u32 kFrameParticleBound = 40000;

class TFrameParticles {
 public:
  // While it lives, the FX sprites' draws take their particles from it.
  TFrameParticles();
  ~TFrameParticles();
  TFrameParticles(const TFrameParticles&) = delete;
  TFrameParticles& operator=(const TFrameParticles&) = delete;

  // How many of `wanted` particles a system may draw in the frame under way: all of them
  // outside a preview frame.
  static u32 Take(u32 wanted);

  u32 GetDrawn() const { return mDrawn; }
  u32 GetLeftOut() const { return mLeftOut; }

 private:
  u32 mDrawn = 0;
  u32 mLeftOut = 0;
  TFrameParticles* mOuter;
};

// What one preview frame's bound means for the Output pane: a line when frames begin to
// leave particles out, none while they go on doing so; frames that fit well under the
// bound again (three quarters of it) end the stretch.
class TFrameBoundNotice {
 public:
  // The line to write after a frame, or "".
  std::string AfterFrame(const TFrameParticles& frame);

 private:
  bool mCutting = false;
};
