// One preview frame draws at most kFrameParticleBound particles and kFrameFillBound
// pixels of them, every layer and every effect a layer places together; past either the
// frame draws the oldest up to the bound and the Output pane says so once. Counted in
// the triangles the device is given, not timed.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "canvasframe.h"
#include "core/files/memoryfile.h"
#include "drawbound.h"
#include "editor.h"
#include "platform/ddraw/d3d_test_config.h"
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
  // The triangles the device is given for one frame.
  u64 FrameTriangles() {
    const u64 before = QoD3DTriangles();
    EXPECT_TRUE(RenderCanvasFrame(*mWindows, 320, 240, 0, 0));
    return QoD3DTriangles() - before;
  }
  // Every layer closed; the triangles of a frame without particles (the frame rate's
  // text, whose digits change only every hundredth frame).
  void StartOver() {
    mEditor->GetLayers().DeleteAll();
    FrameTriangles();
    mBareFrame = FrameTriangles();
    mLines.clear();
  }
  // The particles of a frame that reach the device, two triangles each.
  u64 ParticlesAtTheDevice() { return (FrameTriangles() - mBareFrame) / 2; }

  std::vector<std::string> mLines;
  std::list<std::string> mTexts;
  TTextPage mPage;
  std::unique_ptr<TEditor> mEditor;
  u64 mBareFrame = 0;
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
    StartOver();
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
      EXPECT_EQ(ParticlesAtTheDevice(), c.drawn) << "frame " << frame;
      EXPECT_EQ(mPreview->GetLastFrameParticles(), c.drawn) << "frame " << frame;
    }
    EXPECT_EQ(Notices(), live > kFrameParticleBound ? 1 : 0) << "said once while frames leave particles out";
  }
}

// Particles as large as the screen: each costs the screen's pixels, so the frame stops
// at the fill bound long before the count bound. The oldest are red, the newest green:
// a frame that drew only the oldest is red.
TEST_F(DrawBound, AFrameOfScreenSizedParticlesStopsAtTheFillBoundDrawingTheOldest) {
  constexpr u64 kScreen = 320 * 240;
  const u32 fits = u32(kFrameFillBound / kScreen);
  ASSERT_LT(fits, kFrameParticleBound / 2);
  auto fog = [](u32 red, u32 green) {
    return "SetNumParticles(" + std::to_string(red + green) +
           ")\npPosition:Init(dLocus)\npScale:Init(Value(1000))\npColor:Init(Color(1, 0, 0, 1))\nCreateParticles(" +
           std::to_string(red) + ")\npColor:Init(Color(0, 1, 0, 1))\nCreateParticles(" + std::to_string(green) +
           ")\nfunction Update(s) end\n";
  };
  struct TCase {
    const char* what;
    std::vector<std::pair<u32, u32>> layers;  // red (older) and green (newer) particles of each
    u32 drawn;
    u32 picture;  // 0x00RRGGBB at the screen's middle
  };
  const TCase cases[] = {
      {"under the bound", {{fits / 2, 1}}, fits / 2 + 1, 0x00FF00},
      {"one layer past it", {{fits, fits}}, fits, 0xFF0000},
      {"layers together past it", {{fits / 2, 0}, {fits - fits / 2, 10}}, fits, 0xFF0000},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    ++n;
    u64 live = 0;
    for (size_t i = 0; i < c.layers.size(); ++i) {
      AddLayer("fog" + std::to_string(n) + "_" + std::to_string(i) + ".lua", fog(c.layers[i].first, c.layers[i].second));
      live += c.layers[i].first + c.layers[i].second;
    }
    for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(ParticlesAtTheDevice(), c.drawn) << "frame " << frame;
    EXPECT_EQ(Pixel(160, 120), c.picture);
    const bool cut = live > fits;
    ASSERT_EQ(Notices(), cut ? 1 : 0);
    if (cut) {
      EXPECT_NE(mLines.back().find(std::to_string(u64(kFrameFillBound)) + " pixels"), std::string::npos) << mLines.back();
    }
  }
}

TEST(FrameBoundNotice, SaidWhenFramesBeginToLeaveParticlesOutAndAgainOnlyAfterTheyFitWellUnderBothBounds) {
  struct TFrame {
    TFrameTally tally;
    const char* said;  // what the line names, or nullptr for no line
  };
  constexpr u32 kBound = kFrameParticleBound;
  constexpr f64 kFill = kFrameFillBound;
  using T = TFrameTally;
  const TFrame frames[] = {
      {{kBound, 0, 0, T::kNone}, nullptr},
      {{kBound, 1, 0, T::kCount}, "40000 particles a frame; the layers have 40001 live: the newest 1 "},
      {{kBound, kBound * 2, 0, T::kCount}, nullptr},
      {{kBound, 0, 0, T::kNone}, nullptr},
      {{kBound, 5, 0, T::kCount}, nullptr},  // close to the bound: the same stretch
      {{kBound / 4 * 3, 0, 0, T::kNone}, nullptr},
      {{kBound, 5, 0, T::kCount}, "particles a frame"},
      {{10, 0, kFill / 4 * 3 + 1, T::kNone}, nullptr},  // close to the fill bound: the same stretch
      {{10, 7, kFill, T::kFill}, nullptr},
      {{10, 0, kFill / 4 * 3, T::kNone}, nullptr},
      {{10, 7, kFill, T::kFill}, "pixels of particles a frame; the layers' 17 live particles cover more: the newest 7 "},
      {{0, 0, 0, T::kNone}, nullptr},
      {{kBound, kBound, 0, T::kCount}, "particles a frame"},
  };
  TFrameBoundNotice notice;
  for (size_t i = 0; i < std::size(frames); ++i) {
    const std::string line = notice.AfterFrame(frames[i].tally);
    if (frames[i].said) EXPECT_NE(line.find(frames[i].said), std::string::npos) << "frame " << i << ": " << line;
    else EXPECT_EQ(line, "") << "frame " << i;
  }
}

}  // namespace
