#include "builtineffect.h"

#include <algorithm>
#include <cmath>

const char* const kTestEffectName = "TestParticle.lua";
const char* const kTestTextureName = "testparticle.png";

const std::string& TestEffectScript() {
  static const std::string kScript = R"LUA(-- Kestrix test effect: sparks that rise from the emitter, fall back, spin and
-- fade from red to orange before they expire after one second. Each control call ends
-- with ");": the Properties page finds the calls by that closing.

mEmitSpeed = GUI_Slider(47.40, "Emitter Speed", 0, 200);
mScale = GUI_Slider(1.65, "Initial Scale", 0, 3.0);
mBlendMode = GUI_Select(kBlendAdditiveAlpha, "Blend Mode", {
  {description = "Normal", value = kBlendNormal},
  {description = "Additive", value = kBlendAdditiveAlpha},
});
mTextureName = GUI_PickTexture("testparticle", "Particle Texture");
mMaxParticles = GUI_Slider(48.60, "Max Particles", 0, 100);

pVelocity = Allocate(2)
pAge = Allocate(1)
pSpin = Allocate(1)
pSpinSpeed = Allocate(1)

SetTexture(mTextureName)
SetBlendMode(mBlendMode)
SetNumParticles(mMaxParticles)

if dLocus == nil then
  dLocus = Vec2(0, 0)
end

-- Where and how each particle starts.
pPosition:Init(fRange(Vec2(-10, -10), Vec2(10, 10)) + dLocus)
pVelocity:Init(fRange(Vec2(-50, -200), Vec2(50, -320)))
pScale:Init(Value(mScale))
pAge:Init(Value(0))
pSpin:Init(fRange(Value(0), Value(2 * 3.1415927)))
pSpinSpeed:Init(fRange(Value(-3), Value(3)))

-- What happens to it every step.
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pScale:Anim(pScale + fTimeScale(Value(1)))
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 250)))
pColor:Anim(fFade(pAge, Color(1, 0, 0, 1), 500, Color(1, 0.4, 0, 0)))
pSpin:Anim(pSpin + fTimeScale(pSpinSpeed))
pUp:Anim(f2dRotation(pSpin))
pAge:Anim(pAge + fAge())
Anim(fExpire(fGreater(pAge, 1000)))

function Update(seconds)
  CreateParticles(seconds * mEmitSpeed)
end
)LUA";
  return kScript;
}

std::vector<unsigned char> TestTexturePixels() {
  // Dot centres and radii in pixels, scattered over the tile.
  static const struct {
    float x, y, r;
  } kDots[] = {{8, 9, 5}, {22, 7, 4}, {16, 17, 6}, {6, 24, 4}, {25, 23, 5}, {27, 14, 3}, {13, 28, 3}};
  const int n = kTestTextureSize;
  std::vector<unsigned char> pixels(size_t(n) * n * 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      float alpha = 0;
      for (const auto& d : kDots) {
        const float dist = std::hypot(x + 0.5f - d.x, y + 0.5f - d.y);
        alpha = std::max(alpha, std::clamp(1.0f - dist / d.r, 0.0f, 1.0f));
      }
      unsigned char* p = &pixels[(size_t(y) * n + x) * 4];
      const unsigned char a = static_cast<unsigned char>(std::lround(alpha * 255));
      p[0] = p[1] = p[2] = a ? 135 : 0;
      p[3] = a;
    }
  }
  return pixels;
}
