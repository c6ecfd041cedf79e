// The preview drawn by the engine on its software device, read back the way the canvas
// reads it: the game screen's background with an effect's particles around its origin,
// the middle of the screen.
#include <gtest/gtest.h>

#include "backbuffer.h"
#include "core/files/memoryfile.h"
#include "layers.h"
#include "preview.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"

namespace {

// Big white squares on the emitter, made at once and never moving.
const char* const kStill =
    "SetNumParticles(4)\n"
    "pPosition:Init(dLocus)\n"
    "pScale:Init(Value(20))\n"
    "pColor:Init(Color(1, 1, 1, 1))\n"
    "function Update(s) CreateParticles(4) end\n";

TEST(PreviewRender, TheBackBufferShowsTheBackgroundAndTheEffectAtTheScreensMiddle) {
  TPlatform platform(CreatePlatformData(nullptr, nullptr, "--multiple", 1, true));
  platform.SetDisplayMode(320, 240, false);
  RegisterMemoryFile("still.lua", kStill, u32(strlen(kStill)));
  TAnimWindow preview(320, 240);
  TLayerList layers(&preview);
  ASSERT_TRUE(layers.LoadLayer("still.lua"));
  ASSERT_EQ(preview.GetErrorText(), "No Error");
  ASSERT_TRUE(preview.Render());  // drawing tells the effect where its sprite is
  preview.GetSystem(0)->GetSystem().Update(12);
  ASSERT_EQ(preview.GetSystem(0)->GetSystem().GetParticleCount(), 4u);
  ASSERT_TRUE(preview.Render());

  TBackBufferView back;
  ASSERT_TRUE(back.IsLocked());
  ASSERT_EQ(back.GetWidth(), 320);
  ASSERT_EQ(back.GetHeight(), 240);
  const u32 background = back.Row(5)[5] & 0xFFFFFFu;
  EXPECT_EQ(background >> 16, 0u) << std::hex << background;
  EXPECT_NEAR(int(background >> 8 & 0xFF), 127, 1);
  EXPECT_NEAR(int(background & 0xFF), 127, 1);
  const u32 middle = back.Row(120)[160] & 0xFFFFFFu;
  EXPECT_NE(middle, background) << "the particles are drawn at the origin";
  EXPECT_EQ(back.Row(120)[10] & 0xFFFFFFu, background) << "and only there";
}

}  // namespace
