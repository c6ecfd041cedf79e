// The editor's bounds over many layers at once, through the editor's own roads (layers
// loaded as File > Open loads them, the animation task's tick):
// - one tick of 256 layers whose Update runs about 0.13 s each, and of 256 whose Update
//   never ends (counters: the longest tick and the ticks it took every layer to step);
// - the peak memory of 16 and 256 layers that each fill their script state, or hold a
//   full particle block (counter: the peak resident size over the start's);
// - an effect that asks for an 8192 x 8192 PNG in a loop: the load and one tick;
// - the peak memory of 16 layers that each ask in Update for an 8192 x 8192 PNG of their
//   own, and of 128 that each ask for a 2048 x 2048 JPEG of their own (slow textures), over
//   ticks of play; the longest tick of 16 that each name an 8192 x 8192 JPEG 2000 file of
//   their own as a plain texture;
// - the peak memory of 8 layers that each make 150 MB of strings and drop them, and how
//   many of them loaded.
// Peer in the same run: one tick of 256 layers whose Update does next to nothing.
// Each runs once: a shape costs seconds.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>, which it needs

#include "core/base/clock.h"
#include "core/files/memoryfile.h"
#include "core/graphics/codecs/pngcodec.h"
#include "core/script/script.h"
#include "core/script/scriptbudget.h"
#include "editor.h"
#include "imageshapes.h"
#include "preview.h"
#include "residentpeak.h"

namespace {

using TBenchClock = std::chrono::steady_clock;

double MsSince(TBenchClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TBenchClock::now() - start).count();
}

// The effect files live in memory: the file map keeps only their address.
std::vector<std::string>& Texts() {
  static std::vector<std::string> texts;
  texts.reserve(4096);
  return texts;
}

std::string AddFile(const std::string& name, const std::string& text) {
  Texts().push_back(text);
  RegisterMemoryFile(name.c_str(), Texts().back().data(), u32(Texts().back().size()));
  return name;
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// `for i = 1, n do end` taking about `ms` of the thread's CPU time (what the limits count)
// under a limit.
long LoopCountFor(double ms) {
  TScript script;
  TScriptBudget budget(script.GetState(), 60000);
  const double start = ThreadCpuMs();
  script.DoLuaString("for i = 1, 20000000 do end");
  return long(20000000.0 * ms / (ThreadCpuMs() - start));
}

struct TEditorUnderTest {
  TAnimWindow preview{800, 600};
  TTextPage page;
  TEditor editor{&preview, &page};

  // Each layer a file of its own, as a container's lines would load them.
  void Load(const std::string& stem, const std::string& text, int count) {
    for (int i = 0; i < count; ++i)
      editor.GetLayers().LoadLayer(AddFile("bench/" + stem + std::to_string(i) + ".lua", text), false);
  }
};

// Ticks of 12 ms each until every layer has stepped once (or `ticks` ran); the longest.
void Ticks(benchmark::State& state, const std::string& update, int layers, int ticks) {
  for (auto _ : state) {
    TEditorUnderTest t;
    t.Load("tick" + std::to_string(state.range(0)), "SetNumParticles(10)\n" + update, layers);
    TClock clock;
    clock.SetTime(1000);
    TFxSpriteAnimTask task(&clock);
    for (const TSpriteRef& layer : t.preview.GetRoot()->GetChildren()) task.Add(std::static_pointer_cast<TFxSprite>(layer));
    double longest = 0;
    int ran = 0;
    for (; ran < ticks; ++ran) {
      clock.SetTime(clock.GetTime() + 12);
      const auto start = TBenchClock::now();
      task.Animate();
      const double ms = MsSince(start);
      if (ms > longest) longest = ms;
      bool allStepped = true;
      for (const TSpriteRef& layer : t.preview.GetRoot()->GetChildren())
        if (static_cast<TFxSprite*>(layer.get())->GetSystem().GetScript()->GetNumber("gSteps") < 1) allStepped = false;
      if (allStepped) {
        ++ran;
        break;
      }
    }
    state.counters["tick_ms_max"] = longest;
    state.counters["ticks"] = ran;
    state.counters["layers_left"] = double(task.GetSpriteCount());
  }
}

void BM_TickOf256OrdinaryLayers(benchmark::State& state) {
  Ticks(state, "gSteps = 0\nfunction Update(s) gSteps = gSteps + 1 end\n", 256, 3);
}

void BM_TickOf256LayersOf130Ms(benchmark::State& state) {
  const long n = LoopCountFor(130);
  Ticks(state, "gSteps = 0\nfunction Update(s) for i = 1, " + std::to_string(n) + " do end gSteps = gSteps + 1 end\n", 256,
        400);
}

void BM_TickOf256LayersThatLoop(benchmark::State& state) {
  Ticks(state, "gSteps = 0\nfunction Update(s) while true do end end\n", 256, 1);
}

// Layers loaded one by one, each holding what its text makes; the peak above the start.
void Peak(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    const double start = StatusKb("VmRSS:");
    ResetPeak();
    const auto began = TBenchClock::now();
    {
      TEditorUnderTest t;
      t.Load("peak" + std::to_string(state.range(0)) + "_" + std::to_string(text.size()), text, int(state.range(0)));
      state.counters["load_s"] = MsSince(began) / 1000;
      state.counters["peak_MB"] = (StatusKb("VmHWM:") - start) / 1024;
      state.counters["scripts_MB"] = double(lua_getsharedmemcount()) / (1 << 20);
    }
  }
}

void BM_PeakOfLayersFillingTheirState(benchmark::State& state) {
  Peak(state, "SetNumParticles(10)\nt = {}\nfor i = 1, 1e9 do t[i] = {&0 &4096} end\n");
}

void BM_PeakOfLayersWithAFullParticleBlock(benchmark::State& state) {
  // 16 floats a particle, a million particles: 2^24 floats.
  Peak(state, "Allocate(6)\nSetNumParticles(1048576)\n");
}

// An 8192 x 8192 PNG asked for a thousand times by the load and by every Update.
void BM_SetTextureOfAHugePngInALoop(benchmark::State& state) {
  static const std::string png = [] {
    const std::string path = "/tmp/kestrix_bench_huge_" + std::to_string(getpid()) + ".png";
    std::fclose(std::fopen(path.c_str(), "wb"));  // the engine writes only to files that exist
    std::vector<u8> pixels(size_t(8192) * 8192 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = u8((i * 2654435761u) >> 29);
    WritePngImage(("::" + path).c_str(), 0, 8192, 8192, 8192 * 4, pixels.data());
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
  }();
  RegisterMemoryFile("bench/huge.png", png.data(), u32(png.size()));
  for (auto _ : state) {
    TEditorUnderTest t;
    const auto start = TBenchClock::now();
    t.Load("texture", "SetNumParticles(10)\nfor i = 1, 1000 do SetTexture('huge.png') end\n"
                      "function Update(s) for i = 1, 1000 do SetTexture('huge.png') end end\n", 1);
    state.counters["load_ms"] = MsSince(start);
    TClock clock;
    clock.SetTime(1000);
    TFxSpriteAnimTask task(&clock);
    task.Add(std::static_pointer_cast<TFxSprite>(t.preview.GetRoot()->GetChildren()[0]));
    clock.SetTime(1012);
    const auto tick = TBenchClock::now();
    task.Animate();
    state.counters["tick_ms"] = MsSince(tick);
    state.counters["png_KB"] = double(png.size()) / 1024;
  }
}

// Noise from a 64-bit congruential generator, side x side pixels of `components` bytes:
// every block of a JPEG costs its bits.
std::vector<u8> Noise(int side, int components) {
  std::vector<u8> pixels(size_t(side) * side * components);
  u64 x = 1;
  for (u8& byte : pixels) byte = u8((x = x * 6364136223846793005ull + 1442695040888963407ull) >> 56);
  return pixels;
}

// The bytes of a PNG of noise, written by the engine's own writer.
std::string PngBytes(int side) {
  const std::string path = "/tmp/kestrix_bench_" + std::to_string(getpid()) + ".png";
  std::fclose(std::fopen(path.c_str(), "wb"));  // the engine writes only to files that exist
  const std::vector<u8> pixels = Noise(side, 4);
  WritePngImage(("::" + path).c_str(), 0, side, side, side * 4, pixels.data());
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return bytes;
}

// A genuine RGB JPEG of noise from the library's encoder at quality 75.
std::string JpegBytes(int side) {
  const std::vector<u8> pixels = Noise(side, 3);
  return CompressJpeg(pixels.data(), u32(side), u32(side), 3, JCS_RGB, 75);
}

// Layers that each ask in Update for a texture of their own (one image's bytes under as
// many names, with `options' after the name), ticked `ticks' times 48 ms apart: the peak
// over the start and the longest tick.
void LayerTextures(benchmark::State& state, const std::string& image, const char* extension, const char* options,
                   int ticks) {
  const int layers = int(state.range(0));
  const std::string stem = std::string("own") + extension + std::to_string(layers) + "_";
  for (int i = 0; i < layers; ++i)
    RegisterMemoryFile(("bench/" + stem + std::to_string(i) + extension).c_str(), image.data(), u32(image.size()));
  for (auto _ : state) {
    const double start = StatusKb("VmRSS:");
    ResetPeak();
    const auto began = TBenchClock::now();
    {
      TEditorUnderTest t;
      for (int i = 0; i < layers; ++i)
        t.editor.GetLayers().LoadLayer(
            AddFile("bench/" + stem + std::to_string(i) + ".lua",
                    "SetNumParticles(10)\nfunction Update(s) SetTexture('" + stem + std::to_string(i) + extension +
                        options + "') end\n"),
            false);
      TClock clock;
      clock.SetTime(1000);
      TFxSpriteAnimTask task(&clock);
      for (const TSpriteRef& layer : t.preview.GetRoot()->GetChildren())
        task.Add(std::static_pointer_cast<TFxSprite>(layer));
      double longest = 0;
      for (int tick = 0; tick < ticks && task.GetSpriteCount() > 0; ++tick) {
        clock.SetTime(clock.GetTime() + 48);
        const auto tickStart = TBenchClock::now();
        task.Animate();
        longest = std::max(longest, MsSince(tickStart));
      }
      state.counters["play_s"] = MsSince(began) / 1000;
      state.counters["tick_ms_max"] = longest;
      state.counters["peak_MB"] = (StatusKb("VmHWM:") - start) / 1024;
      state.counters["scripts_MB"] = double(lua_getsharedmemcount()) / (1 << 20);
      state.counters["layers_stopped"] = double(layers) - double(task.GetSpriteCount());
    }
  }
}

void BM_PeakOfLayersWithAnOwn8192PngInUpdate(benchmark::State& state) {
  static const std::string png = PngBytes(8192);
  LayerTextures(state, png, ".png", "?slow", 400);
  state.counters["file_KB"] = double(png.size()) / 1024;
}

void BM_PeakOfLayersWithAnOwn2048JpegInUpdate(benchmark::State& state) {
  static const std::string jpeg = JpegBytes(2048);
  LayerTextures(state, jpeg, ".jpg", "?slow", 60);
  state.counters["file_KB"] = double(jpeg.size()) / 1024;
}

// Plain textures (no "?slow") too large for one: each is refused from its header.
void BM_TickOfLayersWithAnOwn8192Jpeg2000InUpdate(benchmark::State& state) {
  static const std::string jp2 = [] {
    const u32 side = 8192;
    std::vector<u8> pixels(size_t(side) * side * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = u8((i % 4 == 0 ? i / 4 % side : i / 4 / side) >> 5);
    return EncodeJpeg2000Pixels(pixels.data(), side, side, 3, {.jp2 = true, .ratio = 40, .irreversible = true});
  }();
  LayerTextures(state, jp2, ".jp2", "", 40);
  state.counters["file_KB"] = double(jp2.size()) / 1024;
}

// Layers that each make 150 MB of strings and drop them, their collectors held back.
void BM_PeakOfLayersThatDropTheirGarbage(benchmark::State& state) {
  for (auto _ : state) {
    const double start = StatusKb("VmRSS:");
    ResetPeak();
    {
      TEditorUnderTest t;
      t.Load("garbage" + std::to_string(state.range(0)),
             "SetNumParticles(10)\ncollectgarbage(4000000)\nlocal t = {}\n"
             "for i = 1, 150 do t[i] = string.rep('x', 1048576 + i) end\nt = nil\ngLoaded = 1\n",
             int(state.range(0)));
      int loaded = 0;
      for (const TSpriteRef& layer : t.preview.GetRoot()->GetChildren())
        if (static_cast<TFxSprite*>(layer.get())->GetSystem().GetScript()->GetNumber("gLoaded") == 1) ++loaded;
      state.counters["peak_MB"] = (StatusKb("VmHWM:") - start) / 1024;
      state.counters["scripts_MB"] = double(lua_getsharedmemcount()) / (1 << 20);
      state.counters["layers_loaded"] = loaded;
    }
  }
}

BENCHMARK(BM_TickOf256OrdinaryLayers)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickOf256LayersOf130Ms)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickOf256LayersThatLoop)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakOfLayersFillingTheirState)->Arg(16)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakOfLayersWithAFullParticleBlock)->Arg(16)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetTextureOfAHugePngInALoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakOfLayersWithAnOwn8192PngInUpdate)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakOfLayersWithAnOwn2048JpegInUpdate)->Arg(128)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickOfLayersWithAnOwn8192Jpeg2000InUpdate)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakOfLayersThatDropTheirGarbage)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
