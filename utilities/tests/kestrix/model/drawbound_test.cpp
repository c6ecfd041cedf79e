// One preview frame draws at most kFrameParticleBound particles, every layer and every
// effect a layer places together; past it the frame draws up to the bound and the
// Output pane says so once. Counted in particles drawn, not timed.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "canvasframe.h"
#include "core/files/memoryfile.h"
#include "drawbound.h"
#include "editor.h"
#include "preview.h"
#include "previewfixture.h"

namespace {

std::vector<std::string>* gLines = nullptr;

// `count` specks made as the effect loads.
std::string Crowd(u32 count) {
  return "SetNumParticles(" + std::to_string(count) + ")\npPosition:Init(dLocus)\npScale:Init(Value(0.1))\n"
         "CreateParticles(" + std::to_string(count) + ")\nfunction Update(s) end\n";
}

class DrawBound : public PreviewOnCanvasTest {
 protected:
  void SetUp() override {
    PreviewOnCanvasTest::SetUp();
    gLines = &mLines;
    SetOutputWriter([](const std::string& line) { gLines->push_back(line); });
    mPreview->SetShowMarkers(false);
    mEditor = std::make_unique<TEditor>(mPreview, &mPage);
  }
  void TearDown() override {
    mEditor.reset();
    SetOutputWriter(nullptr);
    gLines = nullptr;
  }
  // Registers the effect under `name` (the file map keeps only the address) and loads it
  // as a layer.
  void AddLayer(const std::string& name, const std::string& text) {
    mTexts.push_back(text);
    RegisterMemoryFile(name.c_str(), mTexts.back().data(), u32(mTexts.back().size()));
    ASSERT_EQ(mEditor->GetLayers().LoadLayer(name, false), TLayerList::kLoadedEffect) << mPreview->GetErrorText();
  }
  int Notices() const {
    int notices = 0;
    for (const std::string& line : mLines) notices += line.find("particles a frame") != std::string::npos;
    return notices;
  }

  std::vector<std::string> mLines;
  std::list<std::string> mTexts;
  TTextPage mPage;
  std::unique_ptr<TEditor> mEditor;
};

TEST_F(DrawBound, AFrameDrawsEveryParticleUpToTheBoundOfAllLayersAndThePlacedEffects) {
  struct TCase {
    const char* what;
    std::vector<u32> layers;  // particles of each layer
    u32 placed;               // particles of an effect the last layer places
    u32 drawn;
  };
  constexpr u32 kHalf = kFrameParticleBound / 2;
  const TCase cases[] = {
      {"a few", {1000, 2000}, 0, 3000},
      {"at the bound", {kHalf, kFrameParticleBound - kHalf}, 0, kFrameParticleBound},
      {"past it", {kHalf, kHalf + 1000}, 0, kFrameParticleBound},
      {"a placed effect counts", {kHalf}, kHalf + 10, kFrameParticleBound},
      {"one system alone past it", {kFrameParticleBound + 1}, 0, kFrameParticleBound},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The last case's layers closed, a frame with room: frames that leave particles out
    // are a new stretch.
    mEditor->GetLayers().DeleteAll();
    ASSERT_TRUE(RenderCanvasFrame(*mWindows, 320, 240, 0, 0));
    mLines.clear();
    ++n;
    for (size_t i = 0; i < c.layers.size(); ++i)
      AddLayer("crowd" + std::to_string(n) + "_" + std::to_string(i) + ".lua", Crowd(c.layers[i]));
    if (c.placed > 0) {
      // As the script function CreateFx places an effect under the layer's sprite.
      const std::string place = "placed" + std::to_string(n) + ".lua";
      mTexts.push_back(Crowd(c.placed));
      RegisterMemoryFile(place.c_str(), mTexts.back().data(), u32(mTexts.back().size()));
      TFxSpriteRef placed = TFxSprite::Create(0, place.c_str(), nullptr);
      ASSERT_EQ(placed->GetSystem().GetParticleCount(), c.placed);
      mPreview->GetSystem(int(c.layers.size()) - 1)->AddChild(placed);
    }
    u64 live = c.placed;
    for (u32 layer : c.layers) live += layer;
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_TRUE(RenderCanvasFrame(*mWindows, 320, 240, 0, 0));
      EXPECT_EQ(mPreview->GetLastFrameParticles(), c.drawn) << "frame " << frame;
    }
    EXPECT_EQ(Notices(), live > kFrameParticleBound ? 1 : 0) << "said once while frames leave particles out";
  }
}

TEST(FrameBoundNotice, SaidWhenFramesBeginToLeaveParticlesOutAndAgainOnlyAfterTheyFitWellUnderTheBound) {
  struct TFrame {
    u32 asked;
    bool said;
  };
  constexpr u32 kBound = kFrameParticleBound;
  const TFrame frames[] = {
      {kBound, false},          {kBound + 1, true},       {kBound * 3, false},
      {kBound, false},          {kBound + 5, false},      // close to the bound: the same stretch
      {kBound / 4 * 3, false},  {kBound + 5, true},       {0, false},
      {kBound * 2, true},
  };
  TFrameBoundNotice notice;
  for (size_t i = 0; i < std::size(frames); ++i) {
    std::string line;
    {
      TFrameParticles frame;
      EXPECT_EQ(TFrameParticles::Take(frames[i].asked / 2) + TFrameParticles::Take(frames[i].asked - frames[i].asked / 2),
                std::min(frames[i].asked, kBound));
      line = notice.AfterFrame(frame);
    }
    EXPECT_EQ(!line.empty(), frames[i].said) << "frame " << i << ": " << line;
  }
  EXPECT_EQ(TFrameParticles::Take(kBound * 2), kBound * 2) << "outside a preview frame everything is drawn";
}

}  // namespace
