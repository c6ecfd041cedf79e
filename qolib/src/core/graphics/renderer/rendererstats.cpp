// The frame rate and the statistics overlay drawn at the end of a frame.
#include "core/base/log.h"
#include "core/graphics/renderer/renderer.h"
#include "core/text/fontcache.h"
#include "core/text/textlayout.h"
#include "win/display/displaylinks.h"
#include "win/shell/settings.h"

void TRenderer::RecordFrameTime() {
  u32 now = GetDisplayPlatform().GetTime();
  mData->mFrameTimes[mData->mFrameIndex] = now;
  mData->mFrameIndex = (mData->mFrameIndex + 1) % kFrameTimeCount;
  if (mData->mFrameIndex != 0) return;
  // Unsigned difference: a wrapped clock still gives the right span. Fifteen frames
  // ending in the same millisecond (a stopped clock) leave the rate as it was.
  u32 elapsed = now - mData->mFrameTimes[0];
  if (elapsed != 0) mData->mFps = 15000.0f / static_cast<f32>(elapsed);
}

void TRenderer::DrawStats() {
  if (!mData->mStatsLayout)
    mData->mStatsLayout = TTextLayout::Create(TStr(""), 512, 512, 0, kBuiltInFontName, 16, TColor(1, 0, 0, 1));
  i32 used = GetMemoryUsed();
  i32 peak = GetMemoryPeak();
  i32 maxTexture = GetSetting("max_texture_ram_allocated", "").ToInt();
  i32 texture = GetSetting("texture_ram_allocated", "").ToInt();
  i32 sprites = GetSetting("current_sprite_count", "").ToInt();
  TStr text = TStr::Format(
      "Marrowgate Version %d.%d.%d.%d<br>%f FPS<tab pos='150'>Sprites: %d<br>Mem: %dkB<tab pos='150'>TexMem: "
      "%dkB<br>MaxMem: %dkB<tab pos='150'>MaxTexMem: %dkB<br>",
      4, 0, 22, 1, static_cast<double>(mData->mFps), sprites, used / 1024, texture / 1024, peak / 1024,
      maxTexture / 1024);
  bool begun = Begin2d();
  DrawRect(TRect(0, 0, 300, 64), TColor(0, 0, 0, 0), TTextureRef());
  if (mData->mStatsLayout) {
    mData->mStatsLayout->SetText(text);
    mData->mStatsLayout->Draw(TRect(0, 0, 512, 512), 1.0f, 0, 1.0f, TVecTargetRef());
  }
  if (begun) End2d();
}
