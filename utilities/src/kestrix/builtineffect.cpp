/*
 * Makes the test effect's two files in memory: the script is a string literal, and the texture is
 * computed as RGBA pixels and encoded to PNG through libpng. Both end in static storage, which
 * RegisterBuiltInFiles hands to the file map by address. The encoding runs once, at the first
 * registration; later ones pass the same bytes again.
 */
#include "builtineffect.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>

#include "core/files/memoryfile.h"

const char* const kTestEffectName = "TestParticle.lua";
// The script's GUI_PickTexture call spells this name out again without the extension, so a rename
// must be made in both places.
const char* const kTestTextureName = "testparticle.png";

const std::string& TestEffectScript() {
  // With the default values, 47.40 sparks a second living one second each keep about 47 alive,
  // just under the 48.60 maximum.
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
        // Alpha falls linearly from 1 at a dot's centre to 0 at its radius, measured from the
        // pixel's centre, and the strongest dot wins. Pixel (8, 9) lies 0.707 from the first dot's
        // centre: 1 - 0.707 / 5 = 0.859, stored as 219.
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

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t size) {
  // The vector EncodeTestTexture passes to png_set_write_fn. The output arrives in pieces, so each
  // is appended.
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// The texture as PNG bytes; empty should the encoder fail.
std::vector<unsigned char> EncodeTestTexture() {
  std::vector<unsigned char> pixels = TestTexturePixels();
  std::vector<unsigned char> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return bytes;
  }
  std::vector<png_bytep> rows(kTestTextureSize);
  // These point into `pixels`, which must stay alive and unresized until png_write_png returns.
  for (int y = 0; y < kTestTextureSize; ++y) rows[size_t(y)] = &pixels[size_t(y) * kTestTextureSize * 4];
  // A libpng error jumps back here. The vectors are built before this point, so the jump skips no
  // destructor of theirs, and a fresh empty vector is returned because `bytes` may already hold
  // part of a file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::vector<unsigned char>();
  }
  png_set_write_fn(png, &bytes, &AppendPngBytes, nullptr);
  png_set_IHDR(png, info, kTestTextureSize, kTestTextureSize, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

}  // namespace

void RegisterBuiltInFiles() {
  // The file map keeps only the address: the bytes stay for the whole run.
  static const std::vector<unsigned char> kPng = EncodeTestTexture();
  // Should the encoder fail, the name is registered with zero bytes.
  RegisterMemoryFile(kTestTextureName, kPng.data(), u32(kPng.size()));
  const std::string& script = TestEffectScript();
  RegisterMemoryFile(kTestEffectName, script.data(), u32(script.size()));
}
