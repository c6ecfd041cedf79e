// A slow texture is decoded beside the editor's thread: a layer naming one opens and
// plays without it, the Output pane says it loads and when it is ready, and a layer that
// goes before the decode ends drops it. The test holds the decode back with a latch of its
// own and waits for the worker's end as an event, never for a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/base/clock.h"
#include "core/graphics/texturedecoder.h"
#include "core/particles/t2dparticlerenderer.h"
#include "editor.h"
#include "modelfixture.h"

namespace {

namespace fs = std::filesystem;

// 1500 pixels wide: past what a plain texture may be, so only "?slow" loads it.
constexpr u32 kWide = 1500;
const char kWideEffect[] =
    "SetTexture('wide.png?slow')\nSetNumParticles(8)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";
const char kPlainEffect[] = "SetNumParticles(8)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";

class SlowTextureTest : public ::testing::Test {
 protected:
  void SetUp() override { WritePng(mFolder.Dir() / "wide.png", kWide, 64); }
  void AddEffect(const std::string& name, const std::string& text) {
    Spill(mFolder.Dir() / name, text);
    ASSERT_EQ(mEditor.GetLayers().LoadLayer(mFolder.Path(name), false), TLayerList::kLoadedEffect) << name;
  }
  TFxSpriteRef Layer(int index) const {
    return std::static_pointer_cast<TFxSprite>(mPreview.GetRoot()->GetChildren()[size_t(index)]);
  }
  static TTextureRef DrawnTexture(const TFxSpriteRef& sprite) {
    return static_cast<T2dParticleRenderer*>(sprite->GetSystem().GetRenderer())->GetTexture();
  }
  // One tick of the editor's animation task, its steps due.
  void Tick() {
    mClock.SetTime(mClock.GetTime() + 12);
    mTask.Animate();
  }
  long Said(const std::string& line) {
    return std::count(mOutput.Get().begin(), mOutput.Get().end(), line);
  }

  TTestFolder mFolder{"kestrix_slowtexture_"};
  TOutputLines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
  TClock mClock;
  TFxSpriteAnimTask mTask{&mClock};
};

const char kLoading[] = "Texture loading: wide.png?slow (drawn without it until it is decoded)";
const char kReady[] = "Texture ready: wide.png?slow";

TEST_F(SlowTextureTest, ALayerPlaysWhileItsSlowTextureIsDecodedOnAnotherThread) {
  const u64 decoded = GetTextureDecodesDone();
  auto latch = std::make_unique<TTextureDecodeHold>();
  AddEffect("wide.lua", kWideEffect);
  const TFxSpriteRef sprite = Layer(0);
  // The open came back with the decode not even begun.
  EXPECT_EQ(GetTextureDecodesDone(), decoded);
  EXPECT_FALSE(DrawnTexture(sprite));
  mTask.Add(sprite);
  for (int tick = 0; tick < 5; ++tick) Tick();
  // It plays meanwhile, without its texture, and says so once.
  EXPECT_GT(sprite->GetSystem().GetParticleCount(), 0u);
  EXPECT_FALSE(DrawnTexture(sprite));
  EXPECT_EQ(Said(kLoading), 1) << ::testing::PrintToString(mOutput.Get());
  EXPECT_EQ(Said(kReady), 0);

  latch.reset();
  WaitForTextureDecodes();
  EXPECT_EQ(GetTextureDecodesDone(), decoded + 1);
  EXPECT_NE(GetTextureDecodeThread(), std::this_thread::get_id());
  Tick();  // handed over at the tick's start, drawn from its step on
  const TTextureRef texture = DrawnTexture(sprite);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetWidth(), i32(kWide));
  EXPECT_TRUE(texture->IsSlow());
  for (int tick = 0; tick < 3; ++tick) Tick();
  mEditor.GetLayers().RerunAll();
  EXPECT_EQ(Said(kLoading), 1) << ::testing::PrintToString(mOutput.Get());
  EXPECT_EQ(Said(kReady), 1) << ::testing::PrintToString(mOutput.Get());
}

// A layer closed, run again without the texture, or reloaded by Move Layer while its
// decode is under way drops the decode: nothing reaches the layer that went, and the
// memory the texture counted from its header is given back (the sanitizers watch the
// worker's buffers).
TEST_F(SlowTextureTest, ALayerThatGoesBeforeItsDecodeEndsDropsIt) {
  struct Road {
    const char* name;
    std::function<void(TLayerList&)> act;
    size_t handedOver;  // decodes that reach a layer still there
  };
  const Road kRoads[] = {
      {"closed", [](TLayerList& layers) { layers.DeleteLayer(0); }, 0},
      {"run again without it",
       [](TLayerList& layers) {
         layers.Get(0).text = kPlainEffect;
         layers.RerunAll();
       },
       0},
      // Move Layer reloads every layer: the reloaded one asks again.
      {"moved", [](TLayerList& layers) { layers.MoveLayer(0, 1); }, 1},
  };
  for (const Road& road : kRoads) {
    TLayerList& layers = mEditor.GetLayers();
    layers.DeleteAll();
    WaitForTextureDecodes();
    FinishTextureDecodes();
    const size_t before = lua_getsharedmemcount();
    auto latch = std::make_unique<TTextureDecodeHold>();
    AddEffect("wide.lua", kWideEffect);
    AddEffect("plain.lua", kPlainEffect);
    EXPECT_GE(lua_getsharedmemcount() - before, size_t(2048) * 64 * 4) << road.name << ": counted from its header";
    const std::weak_ptr<TFxSprite> wide = Layer(0);
    road.act(layers);
    latch.reset();
    WaitForTextureDecodes();
    EXPECT_EQ(FinishTextureDecodes(), road.handedOver) << road.name;
    if (const TFxSpriteRef still = wide.lock()) {
      EXPECT_FALSE(DrawnTexture(still)) << road.name;
    }
    if (road.handedOver == 0) {
      EXPECT_LT(lua_getsharedmemcount() - before, size_t(2048) * 64 * 4) << road.name << ": given back";
    }
  }
}

}  // namespace
