// One preview frame draws at most kFrameParticleBound particles and kFrameFillBound
// pixels of them, every layer and every effect a layer places together; past either the
// frame draws the same even share (1 in k) of every layer, and the Output pane says so
// once. Counted in the triangles the device is given and read from the device's pixels,
// not timed.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "canvasframe.h"
#include "core/files/memoryfile.h"
#include "core/graphics/renderer/renderer.h"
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
  explicit DrawBound(int width = 320, int height = 240) : PreviewOnCanvasTest(width, height) {}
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
    EXPECT_TRUE(RenderCanvasFrame(*mWindows, mWidth, mHeight, 0, 0));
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
  // StartOver, then each text loaded as a layer under a name no earlier case used.
  void StartWithLayers(const std::vector<std::string>& texts) {
    StartOver();
    ++mCase;
    for (size_t i = 0; i < texts.size(); ++i)
      AddLayer("case" + std::to_string(mCase) + "_" + std::to_string(i) + ".lua", texts[i]);
  }
  // The particles of a frame that reach the device, two triangles each.
  u64 ParticlesAtTheDevice() { return (FrameTriangles() - mBareFrame) / 2; }
  // The frame a game draws of the layers, through the same sprites outside a preview
  // frame: every particle, over black.
  void DrawAsAGame() {
    TRenderer* renderer = TRenderer::GetInstance();
    renderer->DrawRect(TRect(0, 0, mWidth, mHeight), TColor(0, 0, 0, 1), TTextureRef());
    ASSERT_TRUE(renderer->BeginDraw(false));
    {
      TBegin2dScope scope;
      ASSERT_TRUE(scope.IsBegun());
      for (int i = 0; i < mPreview->GetSystemCount(); ++i)
        mPreview->GetSystem(i)->Draw(TDrawSpec(mPreview->GetOrigin()), u32(-1));
    }
    renderer->EndDraw(false);
  }

  std::vector<std::string> mLines;
  std::list<std::string> mTexts;
  TTextPage mPage;
  std::unique_ptr<TEditor> mEditor;
  u64 mBareFrame = 0;
  int mCase = 0;
};

TEST_F(DrawBound, AFrameDrawsEveryParticleUpToTheBoundAndPastItTheSameShareOfEveryLayer) {
  struct TCase {
    const char* what;
    std::vector<u32> layers;  // particles of each layer
    u32 placed;               // particles of an effect the last layer places
    u32 drawn;
    const char* said;  // what the Output line names of the share, or nullptr for no line
  };
  constexpr u32 kHalf = kFrameParticleBound / 2;
  const TCase cases[] = {
      {"a few", {1000, 2000}, 0, 3000, nullptr},
      {"at the bound", {kHalf, kFrameParticleBound - kHalf}, 0, kFrameParticleBound, nullptr},
      {"past it: half of each", {kHalf, kHalf + 1000}, 0, kHalf / 2 + (kHalf + 1000) / 2,
       "the layers have 41000 live: the picture shows 1 in 2 of every layer's particles (20500) while"},
      {"a placed effect counts", {kHalf}, kHalf + 10, kHalf / 2 + (kHalf + 10) / 2, "1 in 2 of every layer's particles (20005)"},
      {"one system alone past it", {kFrameParticleBound + 1}, 0, kFrameParticleBound / 2 + 1, "1 in 2 "},
      {"a tenth", {kHalf, 4 * kFrameParticleBound, 6 * kFrameParticleBound - kHalf}, 0, kFrameParticleBound,
       "1 in 10 of every layer's particles (40000)"},
      // 1 in 9 would be 2223 + 17778 + 20000, one past the bound.
      {"each layer's first counts", {kHalf, 4 * kFrameParticleBound, 5 * kFrameParticleBound - kHalf}, 0, 36000,
       "1 in 10 of every layer's particles (36000)"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The last case's layers closed, a frame with room: frames that leave particles out
    // are a new stretch.
    std::vector<std::string> texts;
    for (u32 layer : c.layers) texts.push_back(Crowd(layer));
    StartWithLayers(texts);
    ++n;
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
    if (c.said && !mLines.empty()) {
      EXPECT_NE(mLines.back().find(c.said), std::string::npos) << mLines.back();
    }
  }
}

// Particles as large as the screen: each costs the screen's pixels, so the frame stops
// at the fill bound long before the count bound. The oldest are red, the newest green:
// a frame that drew only the oldest would be red; an even share ends with a green one.
TEST_F(DrawBound, AFrameOfScreenSizedParticlesPastTheFillBoundDrawsAnEvenShare) {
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
    u32 every;                                // the share drawn: 1 in every
    u32 picture;                              // 0x00RRGGBB at the screen's middle
  };
  const TCase cases[] = {
      {"under the bound", {{fits / 2, 1}}, 1, 0x00FF00},
      {"one layer past it", {{fits, fits}}, 2, 0x00FF00},
      {"layers together past it", {{fits / 2, 0}, {fits - fits / 2, 10}}, 2, 0x00FF00},
      {"three times the bound", {{fits, 2 * fits + 1}}, 4, 0x00FF00},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> texts;
    u64 live = 0;
    u32 drawn = 0;
    for (const auto& [red, green] : c.layers) {
      texts.push_back(fog(red, green));
      live += red + green;
      drawn += (red + green + c.every - 1) / c.every;
    }
    StartWithLayers(texts);
    for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(ParticlesAtTheDevice(), drawn) << "frame " << frame;
    EXPECT_LE(drawn * kScreen, kFrameFillBound);
    EXPECT_EQ(Pixel(160, 120), c.picture);
    const bool cut = live > fits;
    ASSERT_EQ(Notices(), cut ? 1 : 0);
    if (cut) {
      EXPECT_NE(mLines.back().find(std::to_string(u64(kFrameFillBound)) + " pixels"), std::string::npos) << mLines.back();
      EXPECT_NE(mLines.back().find("1 in " + std::to_string(c.every) + " of every layer's particles"), std::string::npos)
          << mLines.back();
    }
  }
}

// A fading effect past either bound: its oldest particles have faded out (or cover the
// screen unseen, as a dying glow), the newest are what the game shows. A frame that drew
// the oldest up to the bound showed an empty canvas; an even share shows the effect's
// colour wherever the game's frame of every particle does.
TEST_F(DrawBound, AFadingEffectPastEitherBoundShowsItsColoursWhereTheGameFrameDoes) {
  constexpr u32 kShown = 2000;  // the newest: green squares of 12 px along a row
  auto fading = [](u32 faded, u32 fadedScale, u32 shown) {
    return "SetNumParticles(" + std::to_string(faded + shown) + ")\npPosition:Init(dLocus)\npScale:Init(Value(" +
           std::to_string(fadedScale) + "))\npColor:Init(Color(1, 0, 0, 0))\nCreateParticles(" + std::to_string(faded) +
           ")\npPosition:Init(Vec2(1, 0) * fOpenCycle(100, 220, " + std::to_string(shown) +
           ") + Vec2(0, 120))\npScale:Init(Value(12))\npColor:Init(Color(0, 1, 0, 1))\nCreateParticles(" +
           std::to_string(shown) + ")\nfunction Update(s) end\n";
  };
  const u32 screens = u32(kFrameFillBound / (320 * 240)) + 80;  // faded glows past the fill bound
  struct TCase {
    const char* what;
    std::vector<std::string> layers;
    const char* bound;  // what the Output line names
  };
  const TCase cases[] = {
      {"past the count bound", {fading(kFrameParticleBound, 1, kShown)}, "40000 particles a frame"},
      {"past the fill bound", {fading(screens, 1000, kShown)}, "pixels of particles a frame"},
      {"an older layer past the count bound", {fading(kFrameParticleBound, 1, 0), fading(0, 1, kShown)},
       "40000 particles a frame"},
      {"an older layer past the fill bound", {fading(screens, 1000, 0), fading(0, 1, kShown)},
       "pixels of particles a frame"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartWithLayers(c.layers);
    DrawAsAGame();
    std::vector<std::pair<int, int>> green;
    for (int x = 90; x < 232; x += 4)
      for (int y = 110; y < 131; y += 4)
        if (Pixel(x, y) == 0x00FF00u) green.emplace_back(x, y);
    ASSERT_GT(green.size(), 50u) << "the game's frame shows the newest";
    const u64 drawn = ParticlesAtTheDevice();
    EXPECT_LT(drawn, kFrameParticleBound + 1);
    int missing = 0;
    for (const auto& [x, y] : green) missing += Pixel(x, y) != 0x00FF00u;
    EXPECT_EQ(missing, 0) << "of " << green.size() << " green points of the game's frame";
    ASSERT_EQ(Notices(), 1);
    EXPECT_NE(mLines.back().find(c.bound), std::string::npos) << mLines.back();
    EXPECT_NE(mLines.back().find("the picture shows 1 in "), std::string::npos) << mLines.back();
  }
}

class DrawBoundOnAWideScreen : public DrawBound {
 protected:
  DrawBoundOnAWideScreen() : DrawBound(1024, 768) {}
};

// 256 effects a layer placed, each of 100 particles as large as the screen: one particle
// of each is past the fill bound eight times over. The frame draws one particle of every
// 8th effect across the whole list, not of the first 32, and its line says so without
// claiming every layer. Each third of the effects adds a colour of its own, kStep a
// particle: the screen's middle counts the effects drawn of each third.
TEST_F(DrawBoundOnAWideScreen, PastOneParticleOfEverySystemTheFrameDrawsAnEvenShareOfTheSystems) {
  constexpr int kEffects = 256;
  constexpr u32 kStep = 4;
  const int fits = int(kFrameFillBound / (1024 * 768));
  ASSERT_EQ(fits, 32);
  StartWithLayers({"SetNumParticles(1)\nfunction Update(s) end\n"});
  FrameTriangles();
  const u32 bare = Pixel(512, 384);
  for (int third = 0; third < 3; ++third) {
    std::string rgb[3] = {"0", "0", "0"};
    rgb[third] = std::to_string((kStep + 0.5) / 255);
    mTexts.push_back("SetNumParticles(100)\nSetBlendMode(kBlendAdditiveAlpha)\npPosition:Init(dLocus)\n"
                     "pScale:Init(Value(4000))\npColor:Init(Color(" + rgb[0] + ", " + rgb[1] + ", " + rgb[2] +
                     ", 1))\nCreateParticles(100)\nfunction Update(s) end\n");
    const std::string name = "glow" + std::to_string(third) + ".lua";
    RegisterMemoryFile(name.c_str(), mTexts.back().data(), u32(mTexts.back().size()));
  }
  for (int i = 0; i < kEffects; ++i) {
    const std::string name = "glow" + std::to_string(i * 3 / kEffects) + ".lua";
    TFxSpriteRef placed = TFxSprite::Create(0, name.c_str(), nullptr);
    ASSERT_EQ(placed->GetSystem().GetParticleCount(), 100u);
    mPreview->GetSystem(0)->AddChild(placed);
  }
  const int every = (kEffects + fits - 1) / fits;
  u32 expected[3] = {0, 0, 0};
  u32 shown = 0;
  for (int i = 0; i < kEffects; i += every) ++expected[i * 3 / kEffects], ++shown;
  for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(ParticlesAtTheDevice(), shown) << "frame " << frame;
  const u32 pixel = Pixel(512, 384);
  for (int third = 0; third < 3; ++third) {
    const int shift = 16 - 8 * third;
    const u32 added = ((pixel >> shift) & 0xFF) - ((bare >> shift) & 0xFF);
    EXPECT_EQ(added, expected[third] * kStep) << "third " << third << ": " << std::hex << pixel << " over " << bare;
  }
  ASSERT_EQ(Notices(), 1);
  const std::string& line = mLines.back();
  EXPECT_NE(line.find(std::to_string(u64(kFrameFillBound)) + " pixels of particles a frame; the layers' 25600 live"),
            std::string::npos) << line;
  EXPECT_NE(line.find("the picture shows one particle each of " + std::to_string(shown) + " of the 256 effects (1 in " +
                      std::to_string(every) + ", spread evenly)"),
            std::string::npos) << line;
  EXPECT_EQ(line.find("every layer"), std::string::npos) << line;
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
      {{kBound, 1, 0, T::kCount, 2},
       "40000 particles a frame; the layers have 40001 live: the picture shows 1 in 2 of every layer's particles (40000) "
       "while there are that many"},
      {{kBound, kBound * 2, 0, T::kCount}, nullptr},
      {{kBound, 0, 0, T::kNone}, nullptr},
      {{kBound, 5, 0, T::kCount}, nullptr},  // close to the bound: the same stretch
      {{kBound / 4 * 3, 0, 0, T::kNone}, nullptr},
      {{kBound, 5, 0, T::kCount}, "particles a frame"},
      {{10, 0, kFill / 4 * 3 + 1, T::kNone}, nullptr},  // close to the fill bound: the same stretch
      {{10, 7, kFill, T::kFill}, nullptr},
      {{10, 0, kFill / 4 * 3, T::kNone}, nullptr},
      {{10, 7, kFill, T::kFill, 2}, "pixels of particles a frame; the layers' 17 live particles cover more: the picture "
                                     "shows 1 in 2 of every layer's particles (10) while they do"},
      {{0, 0, 0, T::kNone}, nullptr},
      // Past one particle a system no share is left: the allowance cut them.
      {{10, 7, kFill, T::kFill, 1}, "17 live particles cover more: the picture shows 10 of them while they do"},
      {{0, 0, 0, T::kNone}, nullptr},
      {{kBound, kBound, 0, T::kCount}, "particles a frame"},
      {{0, 0, 0, T::kNone}, nullptr},
      // Past one particle a system: an even share of the systems, each one particle.
      {{32, 25568, kFill, T::kFill, 100, 256, 32, 8},
       "25600 live particles cover more: the picture shows one particle each of 32 of the 256 effects (1 in 8, spread "
       "evenly) while they do"},
      {{0, 0, 0, T::kNone}, nullptr},
      // The allowance cut a system short: no share of every layer to name.
      {{kBound, 9, 0, T::kCount, 2, 2, 2, 1, false}, "the picture shows 40000 of them while"},
  };
  TFrameBoundNotice notice;
  for (size_t i = 0; i < std::size(frames); ++i) {
    const std::string line = notice.AfterFrame(frames[i].tally);
    if (frames[i].said) EXPECT_NE(line.find(frames[i].said), std::string::npos) << "frame " << i << ": " << line;
    else EXPECT_EQ(line, "") << "frame " << i;
  }
}

}  // namespace
