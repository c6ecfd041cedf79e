// Effects from script text to pixels: a particle system steps its rules and draws through
// the engine renderer and the display handler on the software device, into an 800 x 600
// frame that is checked by pixel and saved as a PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include "../graphics/backbuffer.h"
#include "core/files/asset.h"
#include "core/files/filemap.h"
#include "core/graphics/codecs/pngglue.h"
#include "core/graphics/renderer/renderer.h"
#include "core/graphics/texture.h"
#include "core/particles/luaparticlesystem.h"
#include "core/particles/t2dparticlerenderer.h"
#include "platform/ddraw/d3d_test_config.h"
#include "platform/ddraw/d3dx_test_config.h"
#include "platform/ddraw/ddraw_test_config.h"
#include "platform/ddraw/rasterbands.h"
#include "platform/win32/processexit_test_config.h"
#include "platform/win32/winuser_test_config.h"
#include "win/display/directx.h"
#include "win/display/displaylinks.h"
#include "win/display/dxdisplayhandler.h"
#include "win/shell/settings.h"
#include "testfolder.h"

namespace {

constexpr i32 kWidth = 800, kHeight = 600;
constexpr u32 kBackground = 0x202080u;  // dark blue: red 32, green 32, blue 128
constexpr u32 kSeed = 20261214u;
constexpr u32 kStepMs = 16;
constexpr i32 kSteps = 60;

struct TEndToEndExit {
  UINT code;
};

class TEndToEndPlatform : public TDisplayPlatform {
 public:
  bool Exists() override { return true; }
  u32 GetTime() override { return mTime += kStepMs; }
  void Sleep(u32) override {}
  HWND GetEngineWindow() override { return mWindow; }
  void ReleaseAllAssets() override {
    if (TAssetManager* assets = GetAssetManager()) assets->ReleaseAll();
  }
  void RestoreAllAssets() override {
    if (TAssetManager* assets = GetAssetManager()) assets->RestoreAll();
  }
  bool HasAssets() override { return GetAssetManager() != nullptr; }

  HWND mWindow = nullptr;
  u32 mTime = 1000;
};

// A fountain: particles leave the emitter sideways and slightly upwards, fall, spin,
// fade out over one second and then expire. %s is the blend mode's name.
const char* const kFountain = R"LUA(
SetTexture("fxdot.png")
SetBlendMode(%s)
pAge = Allocate(1)
pAngle = Allocate(1)
pSpin = Allocate(1)
RequireVelocity()
SetNumParticles(400)

pVelocity:Init(fRange(Vec2(-60, -60), Vec2(60, 0)))
pScale:Init(fRange(Value(1), Value(1.5)))
pSpin:Init(fRange(Value(-6), Value(6)))
pColor:Init(Color(1, 0.5, 0, 1))

pPosition:Anim(pPosition + fTimeScale(pVelocity))
SetUpGravity(400)
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 0.6, 1000, 0)))
pAngle:Anim(pAngle + fTimeScale(pSpin))
pUp:Anim(f2dRotation(pAngle))
Anim(fExpire(fGreater(pAge, 1000)))

local perSecond = NewParticleGenerator()
function Update(seconds)
  CreateParticles(perSecond(200, seconds * 1000))
end
)LUA";

// Where any fountain particle can reach in its one second, relative to the emitter: at
// most 60 px/s sideways, an apex 4.5 px up, a fall of at most 0.5 x 400 px/s^2 x 1 s^2
// (plus the forward step's overshoot); quads reach 1.5 x 16 / sqrt(2) px further.
const TRect kFountainReach(-60 - 18, -5 - 18, 60 + 18, 210 + 18);

// One particle, placed and coloured by its initialisation rules.
const char* const kOneParticle = R"LUA(
SetBlendMode(%s)
SetNumParticles(1)
pPosition:Init(Vec2(20, -10))
pScale:Init(Value(12))
pColor:Init(Color(1, 0.5, 0, 1))
function Update(seconds) CreateParticles(1) end
)LUA";

bool Near(u32 a, u32 b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

class ParticleEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QoDDrawReset();
    QoD3DReset();
    QoD3DXReset();
    QoWinUserReset();
    QoDesktopSetSize(1280, 1024);
    QoSetExitHook(&ThrowOnExit);
    gSettings.clear();
    mFolder = MakeTestFolder().string();
    ClearFileMap();
    mPlatform.mWindow = QoCreateWindow(RECT{0, 0, kWidth, kHeight});
    QoSetForegroundWindow(mPlatform.mWindow);
    SetDisplayPlatform(&mPlatform);
    SetAssetManager(&mAssets);
    InstallTextureServices();
    TDXDisplayHandler* handler = TRenderer::GetInstance()->GetDisplayHandler();
    handler->SetDisplay(kWidth, kHeight, false, true, true, false);
    handler->CalibrateTexelOffset();
    ASSERT_TRUE(handler->IsReady());
  }
  void TearDown() override {
    mSystems.clear();
    TRenderer::Destroy();
    SetAssetManager(nullptr);
    SetDisplayPlatform(nullptr);
    QoSetExitHook(nullptr);
    ClearFileMap();
    gSettings.clear();
    gCommonDataDir = TStr();
  }
  static void ThrowOnExit(UINT code) { throw TEndToEndExit{code}; }

  // A white 16 x 16 dot whose alpha falls from the centre to 0 at the rim, written as a
  // PNG and entered in the engine's file names as fxdot.png.
  void WriteSoftDot() {
    constexpr i32 side = 16;
    std::vector<u8> pixels(side * side * 4);
    for (i32 y = 0; y < side; ++y)
      for (i32 x = 0; x < side; ++x) {
        f32 dx = (x + 0.5f) / side - 0.5f, dy = (y + 0.5f) / side - 0.5f;
        f32 a = std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
        u8* p = &pixels[(y * side + x) * 4];
        p[0] = p[1] = p[2] = 255;  // blue, green, red
        p[3] = static_cast<u8>(a * 255.0f);
      }
    // The PNG writer takes engine file names: "common:" is the test's folder.
    gCommonDataDir = TStr(mFolder.c_str());
    ClearFileMap();
    ASSERT_EQ(SavePngImage("common:fxdot.png", pixels.data(), side, side, side * 4), 1) << mFolder;
    gFileMap["fxdot.png"] = TStr((mFolder + "/fxdot.png").c_str());
  }

  TLuaParticleSystem* NewSystem(const std::string& text) {
    mSystems.push_back(std::make_unique<TLuaParticleSystem>());
    TLuaParticleSystem* s = mSystems.back().get();
    EXPECT_TRUE(s->Load(TStr(text.c_str())));
    return s;
  }
  static std::string Fountain(const char* blendMode) {
    std::string text = kFountain;
    text.replace(text.find("%s"), 2, blendMode);
    return text;
  }
  // Every system sees the same random draws, so their particles match one for one.
  static void Run(TLuaParticleSystem* s, i32 steps) {
    TLuaParticleSystem::GetRandom()->Seed(kSeed);
    for (i32 i = 0; i < steps; ++i) s->Update(kStepMs);
  }

  // One frame over the background: each system drawn at its emitter.
  void DrawFrame(const std::vector<std::pair<TLuaParticleSystem*, TVec3>>& draws) {
    TRenderer* renderer = TRenderer::GetInstance();
    renderer->DrawRect(TRect(0, 0, kWidth, kHeight),
                       TColor(((kBackground >> 16) & 0xFF) / 255.0f, ((kBackground >> 8) & 0xFF) / 255.0f,
                              (kBackground & 0xFF) / 255.0f, 1),
                       TTextureRef());
    ASSERT_TRUE(renderer->BeginDraw(false));
    {
      TBegin2dScope scope;
      ASSERT_TRUE(scope.IsBegun());
      for (const auto& d : draws) d.first->Draw(d.second);
    }
    renderer->EndDraw(false);
    ReadBackBuffer();
  }
  void ReadBackBuffer() { mFrame = ::ReadBackBuffer(kWidth, kHeight); }
  u32 Pixel(i32 x, i32 y) const { return mFrame[size_t(y) * kWidth + x]; }
  static i32 Red(u32 p) { return i32((p >> 16) & 0xFF); }
  static i32 Green(u32 p) { return i32((p >> 8) & 0xFF); }
  static i32 Blue(u32 p) { return i32(p & 0xFF); }
  bool SaveFrame(const std::string& name) {
    std::vector<u8> pixels(mFrame.size() * 4);
    for (size_t i = 0; i < mFrame.size(); ++i) {
      u32 p = mFrame[i] | 0xFF000000u;  // blue, green, red, alpha in memory
      std::memcpy(&pixels[i * 4], &p, 4);
    }
    std::string path = mFolder + "/" + name;
    std::filesystem::remove(path);
    gCommonDataDir = TStr(mFolder.c_str());
    ClearFileMap();
    bool saved = SavePngImage(("common:" + name).c_str(), pixels.data(), kWidth, kHeight, kWidth * 4) == 1;
    return saved && std::filesystem::exists(path);
  }

  // The centroid of a rectangle's pixels weighted by how far their red channel rose above
  // the background's; false when nothing rose.
  bool LitCentroid(const TRect& r, f64* cx, f64* cy, i64* litPixels) const {
    f64 sum = 0, sx = 0, sy = 0;
    *litPixels = 0;
    for (i32 y = std::max(0, r.top); y < std::min(kHeight, r.bottom); ++y)
      for (i32 x = std::max(0, r.left); x < std::min(kWidth, r.right); ++x) {
        i32 w = Red(Pixel(x, y)) - Red(kBackground);
        if (w <= 0) continue;
        sum += w, sx += f64(w) * x, sy += f64(w) * y, ++*litPixels;
      }
    if (sum == 0) return false;
    *cx = sx / sum, *cy = sy / sum;
    return true;
  }
  // Pixels outside every rectangle that differ from the background.
  i64 ChangedOutside(const std::vector<TRect>& keep, u32 background = kBackground) const {
    i64 changed = 0;
    for (i32 y = 0; y < kHeight; ++y)
      for (i32 x = 0; x < kWidth; ++x) {
        bool inside = false;
        for (const TRect& r : keep) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        if (!inside && Pixel(x, y) != background) ++changed;
      }
    return changed;
  }

  TEndToEndPlatform mPlatform;
  TAssetManager mAssets;
  std::string mFolder;
  std::vector<std::unique_ptr<TLuaParticleSystem>> mSystems;
  std::vector<u32> mFrame;
};

TRect Around(const TVec3& at, const TRect& reach) {
  return TRect(i32(at.x) + reach.left, i32(at.y) + reach.top, i32(at.x) + reach.right, i32(at.y) + reach.bottom);
}

}  // namespace

TEST_F(ParticleEndToEndTest, FountainFallsFromItsEmitterFadesAndBlendsAsTheScriptSays) {
  WriteSoftDot();
  TLuaParticleSystem* additive = NewSystem(Fountain("kBlendAdditiveAlpha"));
  TLuaParticleSystem* normal = NewSystem(Fountain("kBlendNormal"));
  auto* renderer = static_cast<T2dParticleRenderer*>(additive->GetRenderer());
  ASSERT_TRUE(renderer->GetTexture()) << "the script's texture was found and loaded";
  EXPECT_EQ(renderer->GetSize(), TVec2(16, 16));
  Run(additive, kSteps);
  Run(normal, kSteps);
  // 200 per second for 0.96 s, none old enough to expire yet.
  EXPECT_EQ(additive->GetParticleCount(), 192u);
  EXPECT_EQ(normal->GetParticleCount(), additive->GetParticleCount());

  const TVec3 left(250, 150, 0), right(550, 150, 0);
  DrawFrame({{additive, left}, {normal, right}});
  EXPECT_TRUE(SaveFrame("particles_effect.png"));

  // Both systems hold the same particles; their records say where the script put them.
  std::vector<TVec2> centres;  // relative to the emitter
  std::vector<f32> alphas;
  f64 meanY = 0;
  for (const f32* p : additive->GetCollection().GetLiveList()) {
    centres.push_back(TVec2(p[0], p[1]));
    alphas.push_back(p[8]);
    meanY += p[1];
  }
  meanY /= f64(centres.size());
  EXPECT_GT(meanY, 30.0) << "gravity has pulled the particles below the emitter";
  // Members after the renderer's ten, in the order allocated: pAge, pAngle, pSpin, pVelocity.
  for (const f32* p : additive->GetCollection().GetLiveList()) {
    const f32 age = p[10], angle = p[11];
    EXPECT_NEAR(p[8], 0.6f * (1.0f - age / 1000.0f), 1e-4f) << "fades with age";
    EXPECT_NEAR(p[2], std::cos(angle), 1e-5f) << "spins: up follows the angle";
    EXPECT_NEAR(p[3], std::sin(angle), 1e-5f);
  }

  for (const TVec3& at : {left, right}) {
    SCOPED_TRACE(at.x == left.x ? "additive" : "normal");
    f64 cx = 0, cy = 0;
    i64 lit = 0;
    ASSERT_TRUE(LitCentroid(Around(at, kFountainReach), &cx, &cy, &lit));
    EXPECT_GT(lit, 2000) << "a spray of particles, not a few dots";
    EXPECT_NEAR(cx, at.x, 10.0) << "sideways speeds are spread evenly about 0";
    EXPECT_GT(cy, at.y + 10.0) << "the light falls below the emitter";
    // Each visible particle lights the pixels at its centre (within the renderer's
    // half-pixel conventions)...
    for (size_t i = 0; i < centres.size(); ++i) {
      if (alphas[i] < 0.1f) continue;
      const i32 x = i32(std::lround(at.x + centres[i].x)), y = i32(std::lround(at.y + centres[i].y));
      bool any = false;
      for (i32 dy = -1; dy <= 1; ++dy)
        for (i32 dx = -1; dx <= 1; ++dx) any |= Red(Pixel(x + dx, y + dy)) > Red(kBackground);
      EXPECT_TRUE(any) << "particle " << i << " at " << x << "," << y;
    }
    // ...and every lit pixel lies on some particle's dot: 8 texels of radius at a scale of
    // at most 1.5, plus a pixel for filtering and the half-pixel shift.
    i64 stray = 0;
    const TRect reach = Around(at, kFountainReach);
    for (i32 y = reach.top; y < reach.bottom; ++y)
      for (i32 x = reach.left; x < reach.right; ++x) {
        if (Pixel(x, y) == kBackground) continue;
        f64 nearest = 1e9;
        for (const TVec2& c : centres)
          nearest = std::min(nearest, std::hypot(f64(x) - (at.x + c.x), f64(y) - (at.y + c.y)));
        stray += nearest > 14.0;
      }
    EXPECT_EQ(stray, 0) << "lit pixels away from every particle";
  }

  // Additive light only adds: the orange particles leave the background's blue alone and
  // never darken a channel; at the emitter, where young particles pile up, red saturates.
  // Normal blending mixes towards orange: where red rose, blue fell.
  i64 additiveLit = 0, normalLit = 0;
  for (i32 y = 0; y < kHeight; ++y)
    for (i32 x = 0; x < kWidth; ++x) {
      u32 p = Pixel(x, y);
      bool lit = Red(p) > Red(kBackground) + 8;
      if (x < kWidth / 2) {
        ASSERT_EQ(Blue(p), Blue(kBackground)) << x << "," << y;
        ASSERT_GE(Red(p), Red(kBackground)) << x << "," << y;
        ASSERT_GE(Green(p), Green(kBackground)) << x << "," << y;
        additiveLit += lit;
      } else {
        ASSERT_LE(Blue(p), Blue(kBackground)) << x << "," << y;
        if (lit) {
          ASSERT_LT(Blue(p), Blue(kBackground)) << x << "," << y;
        }
        normalLit += lit;
      }
    }
  EXPECT_GT(additiveLit, 1000);
  EXPECT_GT(normalLit, 1000);
  EXPECT_EQ(Red(Pixel(i32(left.x), i32(left.y) + 2)), 255) << "additive light saturates at the emitter";
  EXPECT_LT(Red(Pixel(i32(right.x), i32(right.y) + 2)), 255) << "normal blending never passes the particle colour";

  EXPECT_EQ(ChangedOutside({Around(left, kFountainReach), Around(right, kFountainReach)}), 0)
      << "far from the emitters the background is untouched";
  EXPECT_EQ(TRenderer::GetInstance()->GetDisplayHandler()->GetData()->mBlendMode, 0)
      << "the particle renderer puts the normal blend mode back";

  // Past one second particles expire as fast as they come: a particle leaves in the step
  // that takes it past 1,000 ms, so ages 16 to 992 ms remain, 62 steps at 3.2 a step.
  for (i32 i = 0; i < 40; ++i) additive->Update(kStepMs);
  EXPECT_NEAR(f64(additive->GetParticleCount()), 62 * 3.2, 2.0);
  for (const f32* p : additive->GetCollection().GetLiveList()) EXPECT_LE(p[10], 1000.0f);
}

TEST_F(ParticleEndToEndTest, OneParticleLandsWhereItsRulesPutItInEitherVertexFormAndBlendMode) {
  struct TCase {
    const char* blendMode;
    const char* brokenIndexedVerts;  // "1": six vertices a quad, drawn without indices
    u32 rgb;                         // over grey 128, colour (1, 0.5, 0) at alpha 0.5
  } cases[] = {
      {"kBlendNormal", "", 0xBF7F40u},
      {"kBlendAdditiveAlpha", "", 0xFFBF80u},
      {"kBlendNormal", "1", 0xBF7F40u},
      {"kBlendAdditiveAlpha", "1", 0xFFBF80u},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.blendMode) + (*c.brokenIndexedVerts ? ", six vertices" : ", four vertices"));
    gSettings["brokenindexedverts"] = c.brokenIndexedVerts;  // read by the display and the particle renderer
    std::string text = kOneParticle;
    text.replace(text.find("%s"), 2, c.blendMode);
    mSystems.clear();
    TLuaParticleSystem* s = NewSystem(text);
    s->SetAlpha(0.5f);  // halves the particle's own opaque alpha
    s->Update(kStepMs);
    ASSERT_EQ(s->GetParticleCount(), 1u);

    TRenderer* renderer = TRenderer::GetInstance();
    renderer->DrawRect(TRect(0, 0, kWidth, kHeight), TColor(0.5020f, 0.5020f, 0.5020f, 1), TTextureRef());
    ASSERT_TRUE(renderer->BeginDraw(false));
    {
      TBegin2dScope scope;
      s->Draw(TVec3(300, 200, 0));
      EXPECT_EQ(renderer->GetDisplayHandler()->GetData()->mBlendMode, 0) << "put back after the draw";
    }
    renderer->EndDraw(false);
    ReadBackBuffer();
    // The 12 x 12 quad is centred on the emitter plus (20, -10); the renderer's
    // half-pixel conventions put it on pixels 313..324 and 183..194.
    i64 off = 0;
    for (i32 y = 183; y < 195; ++y)
      for (i32 x = 313; x < 325; ++x) off += !Near(Pixel(x, y), c.rgb);
    EXPECT_EQ(off, 0) << std::hex << Pixel(318, 188);
    EXPECT_EQ(ChangedOutside({TRect(313, 183, 325, 195)}, 0x808080u), 0) << "nothing beyond the quad";
  }
}

TEST_F(ParticleEndToEndTest, MoreParticlesThanOneDrawCallTakesAreAllDrawn) {
  // 20,000 particles, more than one batch of 16-bit indices reaches, in rows of 160:
  // x steps 1 px per particle, y 1/160 px, so 2 x 2 quads cover a 160 x 125 block.
  TLuaParticleSystem* s = NewSystem(R"LUA(
SetNumParticles(20000)
pPosition:Init(Vec2(1, 0) * fOpenCycle(0, 160, 160) + Vec2(0, 1) * fOpenCycle(0, 125, 20000))
pScale:Init(Value(2))
pColor:Init(Color(1, 1, 1, 1))
function Update(seconds) CreateParticles(20000) end
)LUA");
  s->Update(kStepMs);
  ASSERT_EQ(s->GetParticleCount(), 20000u);
  DrawFrame({{s, TVec3(100, 100, 0)}});
  i64 unlit = 0;
  for (i32 y = 102; y < 223; ++y)
    for (i32 x = 102; x < 258; ++x) unlit += Pixel(x, y) != 0xFFFFFFu;
  EXPECT_EQ(unlit, 0) << "the last rows come from the second draw call";
  EXPECT_EQ(ChangedOutside({TRect(97, 97, 262, 227)}), 0);
}

// A frame costs the vertices of what it draws, not of the block's capacity: a block of a
// million records with a few live grows the shared arrays by those few.
TEST_F(ParticleEndToEndTest, AFrameOfALargeBlockGrowsTheVertexArraysByWhatItDraws) {
  TLuaParticleSystem* s = NewSystem(R"LUA(
SetNumParticles(1048576)
pPosition:Init(Vec2(1, 0) * fOpenCycle(0, 10, 10))
pScale:Init(Value(2))
pColor:Init(Color(1, 1, 1, 1))
function Update(seconds) CreateParticles(10) end
)LUA");
  s->Update(kStepMs);
  ASSERT_EQ(s->GetCollection().GetCapacity(), 1048576u);
  ASSERT_EQ(s->GetParticleCount(), 10u);
  DrawFrame({{s, TVec3(100, 100, 0)}});
  EXPECT_EQ(T2dParticleRenderer::GetSharedCapacity(), 80u) << "twice the 40 vertices drawn";
  EXPECT_EQ(Pixel(105, 99), 0xFFFFFFu) << "drawn";
}

TEST_F(ParticleEndToEndTest, FountainFrameIsTheSameDrawnOnOneThreadOrInBands) {
  // The setting "singlethreaddraw" keeps the software device on one thread; without it
  // the device draws in bands by cores. The frames match pixel for pixel.
  WriteSoftDot();
  TLuaParticleSystem* additive = NewSystem(Fountain("kBlendAdditiveAlpha"));
  TLuaParticleSystem* normal = NewSystem(Fountain("kBlendNormal"));
  Run(additive, kSteps);
  Run(normal, kSteps);
  std::vector<u32> frames[2];
  cpu_set_t set;  // the cores the process may run on: fewer than the machine's under taskset
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const int cores = CPU_COUNT(&set);
  for (int single = 1; single >= 0; --single) {
    gSettings["singlethreaddraw"] = single ? "1" : "";
    DrawFrame({{additive, TVec3(250, 150, 0)}, {normal, TVec3(262, 160, 0)}});
    EXPECT_EQ(QoRasterBands(kHeight), single ? 1 : std::min(cores, 16)) << "the setting as the last frame read it";
    frames[single] = mFrame;
  }
  gSettings.erase("singlethreaddraw");
  i64 lit = 0, different = 0;
  for (size_t i = 0; i < frames[0].size(); ++i) {
    lit += frames[0][i] != kBackground;
    different += frames[0][i] != frames[1][i];
  }
  EXPECT_GT(lit, 2000);
  EXPECT_EQ(different, 0);
}
