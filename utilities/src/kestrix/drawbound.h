// What one frame of the preview draws, over every layer and every effect the layers
// place: at most kFrameParticleBound particles, and at most kFrameFillBound pixels of
// them (a particle counts the part of the game screen its quad's bounding box covers),
// so a frame at either bound is drawn within a quarter of a second, whatever the layers
// ask for. The oldest particles of each system are drawn, in drawing order, until one of
// the bounds is reached; the rest wait for a frame with room, and the Output pane says so
// once. Games draw everything: the bounds hold only inside a preview frame.
#pragma once

#include <string>

#include "core/base/qotypes.h"
#include "core/base/tvec.h"
#include "core/particles/luaparticlesystem.h"

constexpr u32 kFrameParticleBound = 40000;
// 32 screens of 1024 x 768. Measured (bench_editor_tick): a frame of large textured,
// blended particles at this fill takes about a quarter of a second in a release build on the
// shared 8-core machine under load.
constexpr f64 kFrameFillBound = 32.0 * 1024 * 768;

// What one frame drew and left out, and which bound left particles out first.
struct TFrameTally {
  enum TBound { kNone, kCount, kFill };
  u32 drawn = 0;
  u32 leftOut = 0;
  f64 fill = 0;  // pixels the drawn particles cover
  TBound reached = kNone;
};

class TFrameParticles {
 public:
  // While it lives, the FX sprites' draws spend the frame's bounds; the fill counts
  // within the renderer's viewport.
  TFrameParticles();
  ~TFrameParticles();
  TFrameParticles(const TFrameParticles&) = delete;
  TFrameParticles& operator=(const TFrameParticles&) = delete;

  // Draws the system's particles within the frame under way; all of them outside a
  // preview frame.
  static void Draw(TLuaParticleSystem& system, const TVec3& origin);

  const TFrameTally& GetTally() const { return mTally; }

 private:
  TDrawAllowance mLeft;
  TFrameTally mTally;
  TFrameParticles* mOuter;
};

// What one preview frame's bounds mean for the Output pane: a line when frames begin to
// leave particles out, saying which bound was reached, none while they go on doing so;
// frames that fit well under both bounds again (three quarters of each) end the stretch.
class TFrameBoundNotice {
 public:
  // The line to write after a frame, or "".
  std::string AfterFrame(const TFrameTally& frame);

 private:
  bool mCutting = false;
};
