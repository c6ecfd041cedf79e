// What one frame of the preview draws, over every layer and every effect the layers
// place: at most kFrameParticleBound particles, and at most kFrameFillBound pixels of
// them (a particle counts the part of the game screen its quad's bounding box covers),
// so a frame at either bound is drawn within a quarter of a second, whatever the layers
// ask for. A frame past a bound draws the same even share of every system's live
// particles (1 in k, across each whole list, so an effect keeps its shape and colours,
// only thinner); where one particle of every system is still past the fill, an even share
// of the systems too (every s-th, across the whole frame). The Output pane says so once.
// Games draw everything: the bounds hold only inside a preview frame.
#pragma once

#include <string>
#include <vector>

#include "core/base/qotypes.h"
#include "core/base/tvec.h"
#include "core/particles/luaparticlesystem.h"

constexpr u32 kFrameParticleBound = 40000;
// 32 screens of 1024 x 768. Measured (bench_editor_tick): a frame of large textured,
// blended particles at this fill takes about a quarter of a second in a release build on the
// shared 8-core machine under load.
constexpr f64 kFrameFillBound = 32.0 * 1024 * 768;

// What one frame drew and left out, and which bound made it leave particles out.
struct TFrameTally {
  enum TBound { kNone, kCount, kFill };
  u32 drawn = 0;
  u32 leftOut = 0;
  f64 fill = 0;  // pixels the drawn particles cover
  TBound reached = kNone;
  u32 every = 1;  // the share drawn: 1 in every
  // The systems with live particles, and the share of them drawn: every systemEvery-th.
  u32 systems = 0;
  u32 systemsShown = 0;
  u32 systemEvery = 1;
  // Every system drawn got its whole share: the allowance cut none of them short.
  bool evenShare = true;
};

class TFrameParticles {
 public:
  // While it lives, the FX sprites' draws belong to the frame; the fill counts within
  // the renderer's viewport.
  TFrameParticles();
  ~TFrameParticles();
  TFrameParticles(const TFrameParticles&) = delete;
  TFrameParticles& operator=(const TFrameParticles&) = delete;

  // Outside a preview frame draws all of the system's particles. Inside one the draw
  // waits for Finish, which knows the whole frame: the system must live until then.
  static void Draw(TLuaParticleSystem& system, const TVec3& origin);
  // Draws the systems that waited, in the order they came, each the frame's share;
  // what the frame drew.
  const TFrameTally& Finish();

 private:
  struct TWaiting {
    TLuaParticleSystem* system;
    TVec3 origin;
  };
  struct TShare {
    u32 every = 1;        // of each system drawn, 1 in every particle
    u32 systemEvery = 1;  // of the systems with live particles, every systemEvery-th
    TFrameTally::TBound reached = TFrameTally::kNone;
  };
  // The share of every system's particles, and of the systems, that fits both bounds,
  // and the bound that set it.
  TShare Share() const;

  std::vector<TWaiting> mWaiting;
  TDrawAllowance mLeft;
  TFrameTally mTally;
  TFrameParticles* mOuter;
};

// What one preview frame's bounds mean for the Output pane: a line when frames begin to
// leave particles out, saying which bound was reached and what share is drawn, none
// while they go on doing so; frames that fit well under both bounds again (three
// quarters of each) end the stretch.
class TFrameBoundNotice {
 public:
  // The line to write after a frame, or "".
  std::string AfterFrame(const TFrameTally& frame);

 private:
  bool mCutting = false;
};
