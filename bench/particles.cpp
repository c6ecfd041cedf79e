// Particle animation cost: the compiled rule program run through the particle function
// objects, against a hand-written loop doing the same arithmetic (the floor); then a whole
// effect frame (script step, animation, drawing through the engine renderer on the
// software device at 800 x 600).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/files/asset.h"
#include "core/graphics/renderer/renderer.h"
#include "core/graphics/texture.h"
#include "core/particles/luaparticlesystem.h"
#include "core/particles/particlecollection.h"
#include "core/particles/particleevaluator.h"
#include "core/particles/particlefunctions.h"
#include "core/particles/particlerenderer.h"
#include "core/particles/t2dparticlerenderer.h"
#include "platform/ddraw/alphaquads.h"
#include "platform/ddraw/d3d_test_config.h"
#include "platform/ddraw/d3dx_test_config.h"
#include "platform/ddraw/ddraw_test_config.h"
#include "platform/win32/winuser_test_config.h"
#include "win/display/displaylinks.h"
#include "win/display/dxdisplayhandler.h"
#include "win/shell/settings.h"

namespace {

constexpr int kParticles = 10000;
constexpr u32 kStepMs = 16;
// pPosition 2, pUp 2, pScale 1, pColor 4, pFrame 1, pVelocity 2, pAge 1, pAngle 1, pSpin 1
u8 gSizes[] = {2, 2, 1, 4, 1, 2, 1, 1, 1};
constexpr u32 kFloats = 15;
enum : i16 { kPos = 0, kUp = 2, kColor = 5, kVel = 10, kAge = 12, kAngle = 13, kSpin = 14 };

TParticleInstruction Op(TParticleFactory f, u8 n) { return TParticleInstruction(TParticleFunctionRef(f()), n, nullptr); }
template <class T>
TParticleInstruction Const(const T& v) { return TParticleInstruction(std::make_shared<FPush<T>>(v), 0, nullptr); }
TParticleInstruction Read(i16 base, u16 size) {
  return TParticleInstruction(std::make_shared<FGetParticleParam>(TParticleMember(base, size)), 0, nullptr);
}
void Assign(TParticleInstructionList& l, i16 base, u16 size) {
  l.push_back(Const(static_cast<float>(base)));
  l.push_back(Const(static_cast<float>(size)));
  l.push_back(Op(FAssign::Create, 3));
}

// The rules as the compiler lays them out, in postfix order.
TParticleInstructionList AnimationRules() {
  TParticleInstructionList l;
  // pPosition:Anim(pPosition + fTimeScale(pVelocity))
  l.push_back(Read(kPos, 2)); l.push_back(Read(kVel, 2)); l.push_back(Op(FTimeScale::Create, 1));
  l.push_back(Op(FAdd::Create, 2)); Assign(l, kPos, 2);
  // gravity: pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 250)))
  l.push_back(Read(kVel, 2)); l.push_back(Const(TVec2(0, 250))); l.push_back(Op(FTimeScale::Create, 1));
  l.push_back(Op(FAdd::Create, 2)); Assign(l, kVel, 2);
  // pAge:Anim(pAge + fAge())
  l.push_back(Read(kAge, 1)); l.push_back(Op(FAge::Create, 0)); l.push_back(Op(FAdd::Create, 2));
  Assign(l, kAge, 1);
  // fade: pColor:Anim(fFade(pAge, Color(1,1,1,1), 1000, Color(1,0.5,0,0)))
  l.push_back(Read(kAge, 1)); l.push_back(Const(TVec4(1, 1, 1, 1))); l.push_back(Const(1000.0f));
  l.push_back(Const(TVec4(1, 0.5f, 0, 0))); l.push_back(Op(FFade::Create, 4)); Assign(l, kColor, 4);
  // spin: pAngle:Anim(pAngle + fTimeScale(pSpin)); pUp:Anim(f2dRotation(pAngle))
  l.push_back(Read(kAngle, 1)); l.push_back(Read(kSpin, 1)); l.push_back(Op(FTimeScale::Create, 1));
  l.push_back(Op(FAdd::Create, 2)); Assign(l, kAngle, 1);
  l.push_back(Read(kAngle, 1)); l.push_back(Op(F2dRotation::Create, 1)); Assign(l, kUp, 2);
  // expiry: Anim(fExpire(fLess(1e9, pAge))), never due inside the benchmark
  l.push_back(Const(1e9f)); l.push_back(Read(kAge, 1)); l.push_back(Op(FLt::Create, 2));
  l.push_back(Op(FExpire::Create, 1));
  return l;
}

void Fill(TParticleCollection& c) {
  c.Init(kParticles, kFloats, nullptr);
  for (int i = 0; i < kParticles; ++i) {
    f32* r = c.Spawn();
    r[kVel] = static_cast<f32>(i % 100);
    r[kVel + 1] = -100.0f;
    r[kSpin] = 1.0f + static_cast<f32>(i % 7);
    r[kAge] = static_cast<f32>(i % 1000);
  }
}

// Milliseconds per iteration of the floor, measured earlier in the same run (0 when it
// was filtered out).
f64 gFloorMs = 0;

// Times the loop by wall clock, for ratios against the floor.
template <class F>
f64 TimedLoop(benchmark::State& state, F&& body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const std::chrono::duration<f64, std::milli> spent = std::chrono::steady_clock::now() - start;
  return state.iterations() > 0 ? spent.count() / static_cast<f64>(state.iterations()) : 0.0;
}

void SetFloorRatio(benchmark::State& state, f64 ms) {
  if (gFloorMs > 0) state.counters["x_floor"] = ms / gFloorMs;
}

// Threads for the software device: the argument 1 keeps it to one, 0 lets it use the cores.
void SetDrawThreads(benchmark::State& state) {
  SetSetting("singlethreaddraw", state.range(0) == 1 ? "1" : "0");
  state.SetLabel(state.range(0) == 1 ? "one thread" : "threads by cores");
}

void SetPerParticle(benchmark::State& state) {
  // Time per particle per step, printed with its SI prefix (e.g. "450ns").
  state.counters["per_particle"] = benchmark::Counter(
      kParticles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same arithmetic written out: the floor for any evaluator.
void BM_HandWrittenFloor(benchmark::State& state) {
  TParticleCollection c;
  Fill(c);
  const f64 t = static_cast<f32>(kStepMs);
  gFloorMs = TimedLoop(state, [&] {
    for (auto it = c.LiveBegin(); it != c.LiveEnd();) {
      f32* r = *it;
      r[kPos] = static_cast<f32>(r[kPos] + static_cast<f32>(r[kVel] * t / 1000.0));
      r[kPos + 1] = static_cast<f32>(r[kPos + 1] + static_cast<f32>(r[kVel + 1] * t / 1000.0));
      r[kVel + 1] = static_cast<f32>(r[kVel + 1] + static_cast<f32>(250.0 * t / 1000.0));
      r[kAge] = static_cast<f32>(r[kAge] + static_cast<f64>(kStepMs));
      f64 age = r[kAge] < 0 ? 0.0 : r[kAge];
      if (age < 1000.0) {
        f64 k = age / 1000.0;
        r[kColor] = 1.0f;
        r[kColor + 1] = static_cast<f32>(1.0 - 0.5 * k);
        r[kColor + 2] = static_cast<f32>(1.0 - k);
        r[kColor + 3] = static_cast<f32>(1.0 - k);
      } else {
        r[kColor] = 1.0f; r[kColor + 1] = 0.5f; r[kColor + 2] = 0.0f; r[kColor + 3] = 0.0f;
      }
      r[kAngle] = static_cast<f32>(r[kAngle] + static_cast<f32>(r[kSpin] * t / 1000.0));
      r[kUp] = static_cast<f32>(std::cos(static_cast<f64>(r[kAngle])));
      r[kUp + 1] = static_cast<f32>(std::sin(static_cast<f64>(r[kAngle])));
      it = 1e9f < r[kAge] ? c.Expire(it) : std::next(it);
    }
    benchmark::ClobberMemory();
  });
  SetPerParticle(state);
}
BENCHMARK(BM_HandWrittenFloor);

void BM_FunctionObjects(benchmark::State& state) {
  TParticleCollection c;
  Fill(c);
  TParticleInstructionList rules = AnimationRules();
  const f64 ms = TimedLoop(state, [&] {
    TParticleEvaluator run(nullptr, gSizes, 9, kFloats, kStepMs);
    for (auto it = c.LiveBegin(); it != c.LiveEnd();)
      it = run.Run(rules, *it) ? std::next(it) : c.Expire(it);
    benchmark::ClobberMemory();
  });
  SetPerParticle(state);
  SetFloorRatio(state, ms);
}
BENCHMARK(BM_FunctionObjects);

// The same rules prepared as a program and run over batches of particles, as a step runs them.
void BM_BatchedProgram(benchmark::State& state) {
  TParticleCollection c;
  Fill(c);
  TParticleInstructionList rules = AnimationRules();
  const TParticleProgram program(rules);
  if (!program.IsBatched()) return state.SkipWithError("the rules did not take the batched path");
  const f64 ms = TimedLoop(state, [&] {
    TParticleEvaluator run(nullptr, gSizes, 9, kFloats, kStepMs);
    run.Run(program, &c, nullptr);
    benchmark::ClobberMemory();
  });
  SetPerParticle(state);
  SetFloorRatio(state, ms);
}
BENCHMARK(BM_BatchedProgram);


// --- a whole effect frame ---

// The same rules as above, written as an effect script: N particles a second that live
// one second, so the block of N records stays full (N is 10,000 unless a benchmark
// chooses another count).
const char* const kFountain = R"LUA(
SetBlendMode(kBlendAdditiveAlpha)
pAge = Allocate(1)
pAngle = Allocate(1)
pSpin = Allocate(1)
RequireVelocity()
SetNumParticles(PARTICLES)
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
  CreateParticles(perSecond(PARTICLES, seconds * 1000))
end
)LUA";

std::string FountainScript(int particles) {
  std::string script = kFountain;
  for (size_t at; (at = script.find("PARTICLES")) != std::string::npos;)
    script.replace(at, 9, std::to_string(particles));
  return script;
}

class TBenchPlatform : public TDisplayPlatform {
 public:
  bool Exists() override { return true; }
  u32 GetTime() override { return mTime += kStepMs; }
  void Sleep(u32) override {}
  HWND GetEngineWindow() override { return mWindow; }
  HWND mWindow = nullptr;
  u32 mTime = 1000;
};

// The fountain's renderer, noting whether every batch reached the device with a texture
// bound: a frame drawn flat would understate the cost.
class TCheckedRenderer : public T2dParticleRenderer {
 public:
  u32 mTexturedBatches = 0, mFlatBatches = 0;

 protected:
  void SubmitBatch(const TVertex* vertices, u32 vertexCount, const u16* indices, u32 indexCount) override {
    T2dParticleRenderer::SubmitBatch(vertices, vertexCount, indices, indexCount);
    IDirectDrawSurface7* bound = nullptr;
    IDirect3DDevice7* device = TRenderer::GetInstance()->GetDisplayHandler()->GetData()->mDevice;
    if (device && device->GetTexture(0, &bound) == D3D_OK && bound) {
      ++mTexturedBatches;
      bound->Release();
    } else {
      ++mFlatBatches;
    }
  }
};

constexpr char kNotReady[] =
    "the effect did not fill its block, or drew without its texture or without the alpha blocks of its dot";

// An 800 x 600 window on the software device and the fountain, run until its block is
// full; a soft 16 x 16 dot made in code as its texture.
struct TEffectScene {
  TBenchPlatform platform;
  TAssetManager assets;
  TCheckedRenderer renderer;
  std::unique_ptr<TLuaParticleSystem> system;
  bool ready = false;

  explicit TEffectScene(int particles = kParticles) {
    QoDDrawReset();
    QoD3DReset();
    QoD3DXReset();
    QoWinUserReset();
    QoDesktopSetSize(1280, 1024);
    platform.mWindow = QoCreateWindow(RECT{0, 0, 800, 600});
    QoSetForegroundWindow(platform.mWindow);
    SetDisplayPlatform(&platform);
    SetAssetManager(&assets);
    InstallTextureServices();
    TDXDisplayHandler* handler = TRenderer::GetInstance()->GetDisplayHandler();
    handler->SetDisplay(800, 600, false, true, true, false);
    handler->CalibrateTexelOffset();
    system = std::make_unique<TLuaParticleSystem>(&renderer);
    system->Load(FountainScript(particles).c_str());
    // A render-target texture: drawable, and its pixels can be written in place.
    TTextureRef dot = TTexture::CreateRenderTarget(16, 16, true);
    void* pixels = nullptr;
    i32 pitch = 0;
    if (dot && dot->Lock(&pixels, &pitch)) {
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          f32 dx = (x + 0.5f) / 16 - 0.5f, dy = (y + 0.5f) / 16 - 0.5f;
          f32 a = std::fmax(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
          static_cast<u32*>(pixels)[y * pitch + x] = (static_cast<u32>(a * 255.0f) << 24) | 0xFFFFFFu;
        }
      dot->Unlock();
      renderer.SetTexture(dot);
    }
    TLuaParticleSystem::GetRandom()->Seed(1);
    for (int i = 0; i < 80; ++i) system->Update(kStepMs);
    // Each step's animation frees the particles it expires (about 160) and the next
    // step's emission refills them.
    ready = handler->IsReady() && system->GetParticleCount() >= particles - particles / 40;
    if (ready) {
      // The soft dot is one colour: its draws must take the alpha blocks.
      const uint64_t blockDraws = QoAlphaQuadDraws();
      Draw();
      ready = renderer.mTexturedBatches > 0 && renderer.mFlatBatches == 0 && QoAlphaQuadDraws() > blockDraws;
    }
  }
  ~TEffectScene() {
    system.reset();
    TRenderer::Destroy();
    SetAssetManager(nullptr);
    SetDisplayPlatform(nullptr);
  }
  void Draw() {
    TRenderer* r = TRenderer::GetInstance();
    r->DrawRect(TRect(0, 0, 800, 600), TColor(0.125f, 0.125f, 0.5f, 1), TTextureRef());
    if (!r->BeginDraw(false)) return;
    {
      TBegin2dScope scope;
      system->Draw(TVec3(400, 150, 0));
    }
    r->EndDraw(false);
  }
};

// The script's Update and the animation pass over 10,000 live particles.
void BM_EffectStep(benchmark::State& state) {
  TEffectScene scene;
  if (!scene.ready) return state.SkipWithError(kNotReady);
  const f64 ms = TimedLoop(state, [&] { scene.system->Update(kStepMs); });
  SetPerParticle(state);
  SetFloorRatio(state, ms);
}
BENCHMARK(BM_EffectStep)->Unit(benchmark::kMillisecond);

// Clearing the frame and drawing the 10,000 particles, without stepping them.
void BM_EffectDraw(benchmark::State& state) {
  SetDrawThreads(state);
  TEffectScene scene;
  if (!scene.ready) return state.SkipWithError(kNotReady);
  // The quads' area: what the device blends per frame (overlaps counted each time).
  f64 pixels = 0;
  for (const f32* p : scene.system->GetCollection().GetLiveList()) pixels += 256.0 * p[4] * p[4];
  for (auto _ : state) scene.Draw();
  SetPerParticle(state);
  state.counters["quad_Mpix"] = pixels / 1e6;
  state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EffectDraw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The particle renderer's own share of drawing: the quads' vertices built as for the
// device, handed to nobody.
class TVerticesOnly : public T2dParticleRenderer {
 protected:
  void BeginBatches() override {}
  void SubmitBatch(const TVertex* vertices, u32, const u16*, u32) override { benchmark::DoNotOptimize(vertices); }
  void EndBatches() override {}
};

void BM_EffectVertices(benchmark::State& state) {
  TEffectScene scene;
  if (!scene.ready) return state.SkipWithError(kNotReady);
  TVerticesOnly renderer;
  const TParticleCollection& c = scene.system->GetCollection();
  for (auto _ : state) {
    renderer.Draw(TVec3(400, 150, 0), 1.0f, c.GetLiveList(), c.GetCapacity());
    benchmark::ClobberMemory();
  }
  SetPerParticle(state);
}
BENCHMARK(BM_EffectVertices)->Unit(benchmark::kMillisecond);

// One frame of the effect: step, then draw.
void BM_EffectFrame(benchmark::State& state) {
  SetDrawThreads(state);
  TEffectScene scene;
  if (!scene.ready) return state.SkipWithError(kNotReady);
  const f64 ms = TimedLoop(state, [&] {
    scene.system->Update(kStepMs);
    scene.Draw();
  });
  SetPerParticle(state);
  SetFloorRatio(state, ms);
}
BENCHMARK(BM_EffectFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The first frame of a full block of the argument's particles: a fresh renderer (the
// shared vertex arrays gone with the last one) writes every particle's quad, handed to
// nobody. vertex_MB is what the shared arrays then hold. The peer is the same at the
// preview's particle allowance (40,000).
void BM_FirstFrameOfAFullBlock(benchmark::State& state) {
  const u32 n = static_cast<u32>(state.range(0));
  std::vector<f32> block(static_cast<size_t>(n) * 10);
  TParticleList live;
  for (u32 i = 0; i < n; ++i) {
    f32* p = &block[static_cast<size_t>(i) * 10];
    const f32 record[10] = {static_cast<f32>(i % 800), static_cast<f32>(i / 800 % 600), 0, -1, 1.5f, 1, 0.5f, 0, 1, 0};
    std::copy(record, record + 10, p);
    live.push_back(p);
  }
  u32 drawn = 0;
  f64 vertexBytes = 0;
  for (auto _ : state) {
    TVerticesOnly renderer;
    TDrawAllowance all;
    drawn = renderer.Draw(TVec3(0, 0, 0), 1.0f, live, n, all);
    vertexBytes = static_cast<f64>(T2dParticleRenderer::GetSharedCapacity()) * sizeof(TVertex);
  }
  if (drawn != n) return state.SkipWithError("not every particle of the block was drawn");
  state.counters["vertex_MB"] = vertexBytes / 1e6;
  state.counters["particles"] = n;
}
BENCHMARK(BM_FirstFrameOfAFullBlock)->Arg(40000)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

f64 ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<f64>(t.tv_sec) * 1e3 + static_cast<f64>(t.tv_nsec) / 1e6;
}

// Fountain frames (step and draw) of the argument's particle count, one drawn on one
// thread and the next in bands, alternately, so both meet the same load: each way's wall
// and processor time (every thread of the process) a frame, side by side. x_wall is one
// thread's wall time over the bands', x_cpu the bands' processor time over one thread's.
void BM_FountainThreads(benchmark::State& state) {
  const int particles = static_cast<int>(state.range(0));
  TEffectScene scene(particles);
  if (!scene.ready) return state.SkipWithError(kNotReady);
  f64 wall[2] = {0, 0}, cpu[2] = {0, 0};  // [0] one thread, [1] bands
  for (auto _ : state) {
    for (int way = 0; way < 2; ++way) {
      SetSetting("singlethreaddraw", way == 0 ? "1" : "0");
      const f64 cpu0 = ProcessCpuMs();
      const auto wall0 = std::chrono::steady_clock::now();
      scene.system->Update(kStepMs);
      scene.Draw();
      wall[way] += std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - wall0).count();
      cpu[way] += ProcessCpuMs() - cpu0;
    }
  }
  const f64 n = static_cast<f64>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["one_ms"] = wall[0] / n;
  state.counters["one_cpu_ms"] = cpu[0] / n;
  state.counters["bands_ms"] = wall[1] / n;
  state.counters["bands_cpu_ms"] = cpu[1] / n;
  state.counters["x_wall"] = wall[1] > 0 ? wall[0] / wall[1] : 0;
  state.counters["x_cpu"] = cpu[0] > 0 ? cpu[1] / cpu[0] : 0;
  state.counters["particles"] = static_cast<f64>(scene.system->GetParticleCount());
}
BENCHMARK(BM_FountainThreads)
    ->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Arg(200000)
    ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
