// One editor timer tick for an effect at 800 x 600: the engine poll, one 12 ms effect
// step, the frame rendered into the back buffer and copied out the way the canvas copies
// it (BlitToWindow, into an image surface standing for the window). Peer in the same run: a memcpy of one 800 x 600 frame.
// The poll runs the editor's animation task when it is due and then waits up to a
// millisecond for messages, as the editor's tick does; `poll_ms` is its wall time a tick.
// Effects: the built-in test effect, and the same script with 5,000 additive particles.
// Layers the editor must stay usable with: four layers of the built-in effect's particles
// with a block's worth (about a million) live each, far past what a frame draws
// (`drawn` says how many it drew, `worst_ms` the slowest frame); and four layers whose
// `Update` adds a million numbers a step, each iteration one tick (the task's steps of
// every layer) and its frame, as the editor's loop runs them one after the other:
// `worst_ms` is then the longest time between two paints.
// Fog: one layer of 400 and one of 4,000 particles larger than the screen, and sixteen
// layers of them at the count bound: a frame stops at the fill bound (`drawn`); 256
// effects a layer placed, of 100 such particles each, past one particle of every effect. The
// Output pane's model takes 400,000 lines beside a plain deque of the same lines
// (`held_MB`, what the heap holds for them).
// A slider being dragged on the built-in effect adds, before each tick, what one
// tracking event does: the Properties page's rewrite of the slider's call in the Script
// page's text and the preview's run of the new text; its peer is the tick alone.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "backbuffer.h"
#include "builtineffect.h"
#include "canvasframe.h"
#include "core/base/inputevent.h"
#include "core/files/filemap.h"
#include "core/files/memoryfile.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/imagedecode_test_config.h"
#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/codecs/pngglue.h"
#include "core/graphics/texturedecoder.h"
#include "core/particles/t2dparticlerenderer.h"
#include "core/window/windowmanager.h"
#include "drawbound.h"
#include "editor.h"
#include "graphics/imageshapes.h"
#include "outputlog.h"
#include "platform/ddraw/alphaquads.h"
#include "platform/ddraw/ddraw_test_config.h"
#include "preview.h"
#include "propertyedit.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "windowblit.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// The platform with its display, and the test texture served from memory as the
// editor serves it (encoded by the engine's own PNG writer here).
TPlatform* StartEngine() {
  static TPlatform* platform = [] {
    auto* p = new TPlatform(CreatePlatformData(nullptr, nullptr, "--multiple", 1, true));
    p->SetDisplayMode(kWidth, kHeight, false);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kestrix_bench";
    std::filesystem::create_directories(folder);
    gCommonDataDir = TStr(folder.c_str());
    std::vector<unsigned char> bgra = TestTexturePixels();
    for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    SavePngImage("common:testparticle.png", bgra.data(), kTestTextureSize, kTestTextureSize, kTestTextureSize * 4);
    std::ifstream in(folder / "testparticle.png", std::ios::binary);
    static std::vector<char> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RegisterMemoryFile(kTestTextureName, png.data(), u32(png.size()));
    return p;
  }();
  return platform;
}

// The engine outlives a run: its preview must not draw under the next run's.
struct THideAtEnd {
  TWindow& window;
  ~THideAtEnd() { window.SetFlags(window.GetFlags() & ~u32(kWindowVisible)); }
};

// With dragSlider, each tick is preceded by a tracking event of the "Emitter Speed" slider.
void Tick(benchmark::State& state, const std::string& script, const char* name, bool dragSlider = false) {
  TPlatform* platform = StartEngine();
  static std::vector<std::string> scripts;  // the file map keeps only the address
  scripts.push_back(script);
  RegisterMemoryFile(name, scripts.back().data(), u32(scripts.back().size()));
  TWindowManager& windows = *platform->GetWindowManager();
  FillGameScreen(windows);
  TAnimWindow& preview = *CreateAnimWindow(windows, kWidth, kHeight);
  THideAtEnd hide{preview};
  TTextPage page;
  TEditor editor(&preview, &page);
  TPropertyEdit edit(editor);
  if (editor.GetLayers().LoadLayer(name, false) != TLayerList::kLoadedEffect || preview.GetErrorText() != "No Error") {
    state.SkipWithError(("the effect did not load: " + preview.GetErrorText()).c_str());
    return;
  }
  TLuaParticleSystem& system = preview.GetSystem(0)->GetSystem();
  for (int i = 0; i < 100; ++i) system.Update(12);  // a full effect, as after a second of play
  cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* canvas = cairo_create(window);
  struct FreeAtEnd {
    cairo_surface_t* window;
    cairo_t* canvas;
    ~FreeAtEnd() {
      cairo_destroy(canvas);
      cairo_surface_destroy(window);
    }
  } freeAtEnd{window, canvas};
  int thumb = 100;
  std::chrono::steady_clock::duration pollTime{};  // the poll's idle wait is part of every tick
  for (auto _ : state) {
    if (dragSlider) {
      float value = 0;
      int snap = 0;
      thumb = thumb == 900 ? 100 : thumb + 1;
      // The real path: the call rewritten, the script run again as the layer's system.
      if (!edit.TrackSlider("Emitter Speed", thumb, &value, &snap) || preview.GetErrorText() != "No Error" ||
          TStr(preview.GetSystem(0)->GetSpec()).Find(TStr::Format("\n\t%.2f,", value)) < 0) {
        state.SkipWithError("the slider change did not run");
        return;
      }
    }
    TInputEvent event;
    const auto pollStart = std::chrono::steady_clock::now();
    platform->PollEvent(&event);
    pollTime += std::chrono::steady_clock::now() - pollStart;
    system.Update(12);
    if (!RenderCanvasFrame(windows, kWidth, kHeight, 0, 0)) {
      state.SkipWithError("no frame was rendered");
      return;
    }
    TBackBufferView back;
    if (back.GetWidth() != kWidth || !BlitToWindow(canvas, back, 0, 0, kWidth, kHeight)) {
      state.SkipWithError("the frame was not copied to the canvas");
      return;
    }
    cairo_surface_flush(window);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(window));
  }
  state.counters["particles"] = double(system.GetParticleCount());
  if (state.iterations() > 0)
    state.counters["poll_ms"] = std::chrono::duration<double, std::milli>(pollTime).count() / double(state.iterations());
  if (system.GetParticleCount() == 0) state.SkipWithError("the effect drew no particles");
}

void BM_TickBuiltInEffect(benchmark::State& state) { Tick(state, TestEffectScript(), "bench/builtin.lua"); }

void BM_SliderChangeBuiltInEffect(benchmark::State& state) {
  Tick(state, TestEffectScript(), "bench/sliderchange.lua", true);
}

void BM_TickAdditive5000(benchmark::State& state) {
  std::string script = Replace(TestEffectScript(), "GUI_Slider(48.60, \"Max Particles\", 0, 100)",
                               "GUI_Slider(5000, \"Max Particles\", 0, 5000)");
  script = Replace(script, "GUI_Slider(47.40, \"Emitter Speed\", 0, 200)", "GUI_Slider(6000, \"Emitter Speed\", 0, 6000)");
  const uint64_t greyDraws = QoGreyQuadDraws();
  Tick(state, script, "bench/additive5000.lua");
  // The test texture is grey: its particles' draws must take its blocks.
  if (QoGreyQuadDraws() == greyDraws) state.SkipWithError("the particles were drawn without the grey blocks of their texture");
}

// Loads `count` layers of the script (registered under `name`), each with its own file;
// "{layer}" in the script stands for the layer's index.
bool LoadLayers(TEditor& editor, const std::string& script, const std::string& name, int count) {
  static std::list<std::string> scripts;  // the file map keeps only the address
  for (int i = 0; i < count; ++i) {
    std::string text = script;
    for (size_t at; (at = text.find("{layer}")) != std::string::npos;) text.replace(at, 7, std::to_string(i));
    scripts.push_back(text);
    const std::string file = "bench/" + name + std::to_string(i) + ".lua";
    RegisterMemoryFile(file.c_str(), scripts.back().data(), u32(scripts.back().size()));
    if (editor.GetLayers().LoadLayer(file, false) != TLayerList::kLoadedEffect) return false;
  }
  return true;
}

// The editor over a preview window of the engine's, hidden again at its end.
struct TPreviewEditor {
  TPlatform* platform = StartEngine();
  TWindowManager& windows = *platform->GetWindowManager();
  TAnimWindow& preview = *CreateAnimWindow(windows, kWidth, kHeight);
  THideAtEnd hide{preview};
  TTextPage page;
  TEditor editor{&preview, &page};
};

// Layers of many particles or slow steps on the preview: each iteration is `frame`,
// then the frame rendered and copied out as the canvas does; worst_ms the slowest.
template <class Prepare, class Frame>
void LayerFrames(benchmark::State& state, const std::string& script, const std::string& name, int layers,
                 Prepare prepare, Frame frame) {
  TPreviewEditor e;
  TPlatform* platform = e.platform;
  TWindowManager& windows = e.windows;
  TAnimWindow& preview = e.preview;
  TEditor& editor = e.editor;
  if (!LoadLayers(editor, script, name, layers) || preview.GetErrorText() != "No Error") {
    state.SkipWithError(("the layers did not load: " + preview.GetErrorText()).c_str());
    return;
  }
  cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* canvas = cairo_create(window);
  double worst = 0;
  prepare(preview);
  u64 live = 0;
  for (int i = 0; i < layers; ++i) live += preview.GetSystem(i)->GetSystem().GetParticleCount();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame(*platform, preview);
    TBackBufferView back;
    if (!RenderCanvasFrame(windows, kWidth, kHeight, 0, 0) || !BlitToWindow(canvas, back, 0, 0, kWidth, kHeight)) {
      state.SkipWithError("no frame was rendered");
      break;
    }
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  cairo_destroy(canvas);
  cairo_surface_destroy(window);
  state.counters["worst_ms"] = worst;
  state.counters["drawn"] = double(preview.GetLastFrameParticles());
  state.counters["live"] = double(live);
  editor.GetLayers().DeleteAll();
}

void BM_FrameLayersPastDrawBound(benchmark::State& state) {
  // Every record filled at once, living long: the particles stay.
  std::string script = Replace(TestEffectScript(), "GUI_Slider(48.60, \"Max Particles\", 0, 100)",
                               "GUI_Slider(1048576, \"Max Particles\", 0, 1048576)");
  script = Replace(script, "GUI_Slider(47.40, \"Emitter Speed\", 0, 200)",
                   "GUI_Slider(100000000, \"Emitter Speed\", 0, 100000000)");
  script = Replace(script, "fGreater(pAge, 1000)", "fGreater(pAge, 1000000)");
  LayerFrames(
      state, script, "crowd", 4,
      [](TAnimWindow& preview) {
        for (int i = 0; i < preview.GetSystemCount(); ++i) preview.GetSystem(i)->GetSystem().Update(12);
      },
      [](TPlatform&, TAnimWindow&) {});
}

// Fog: `layers` layers of `each` particles of the test texture, each quad larger than the
// screen, normal blending; a frame stops at the fill bound.
void FogFrames(benchmark::State& state, int layers, u32 each) {
  const std::string scale = std::to_string(2 * kWidth / kTestTextureSize);
  const std::string script = "SetTexture('testparticle')\nSetNumParticles(" + std::to_string(each) +
                             ")\npPosition:Init(dLocus)\npScale:Init(Value(" + scale +
                             "))\npColor:Init(Color(1, 1, 1, 0.05))\nCreateParticles(" + std::to_string(each) +
                             ")\nfunction Update(s) end\n";
  LayerFrames(state, script, "fog" + std::to_string(layers) + "x" + std::to_string(each), layers,
              [](TAnimWindow&) {}, [](TPlatform&, TAnimWindow&) {});
  state.counters["screens"] = state.counters["drawn"];  // each covers the screen
}

// 256 effects one layer placed, 100 particles larger than the screen each: one particle
// of every effect is past the fill bound, so a frame draws one particle of every s-th
// effect (`drawn` of them, `effects` placed).
void BM_Frame256EffectsPastOneParticleEach(benchmark::State& state) {
  constexpr int kEffects = 256;
  static const std::string effect = "SetTexture('testparticle')\nSetNumParticles(100)\npPosition:Init(dLocus)\n"
                                    "pScale:Init(Value(" + std::to_string(2 * kWidth / kTestTextureSize) +
                                    "))\npColor:Init(Color(1, 1, 1, 0.05))\nCreateParticles(100)\nfunction Update(s) end\n";
  RegisterMemoryFile("bench/glow.lua", effect.data(), u32(effect.size()));
  int placed = 0;
  LayerFrames(
      state, "SetNumParticles(1)\nfunction Update(s) end\n", "placing", 1,
      [&](TAnimWindow& preview) {
        for (; placed < kEffects; ++placed) {
          TFxSpriteRef sprite = TFxSprite::Create(0, "bench/glow.lua", nullptr);
          if (sprite->GetSystem().GetParticleCount() != 100) break;
          preview.GetSystem(0)->AddChild(sprite);
        }
      },
      [](TPlatform&, TAnimWindow&) {});
  // The real path: every effect placed, one particle each of every s-th drawn.
  const u32 fits = u32(kFrameFillBound / (kWidth * kHeight));
  const u32 every = (kEffects + fits - 1) / fits;
  if (placed != kEffects || state.counters["drawn"] != double((kEffects + every - 1) / every))
    state.SkipWithError("the frame did not draw one particle of every s-th effect");
  state.counters["effects"] = placed;
}

void BM_FrameFog400(benchmark::State& state) { FogFrames(state, 1, 400); }
void BM_FrameFog4000(benchmark::State& state) { FogFrames(state, 1, 4000); }
void BM_FrameFog16LayersAtTheCountBound(benchmark::State& state) { FogFrames(state, 16, kFrameParticleBound / 16); }

// 400,000 lines of a layer's changing error (a few hours of it before the pace), each
// iteration into an empty container; held_MB is what the heap holds for them at the end.
template <class Container, class Add>
void OutputLines(benchmark::State& state, Add add) {
  constexpr int kLines = 400000;
  double held = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    {
      Container lines;
      for (int i = 0; i < kLines; ++i) add(lines, "bench/fog.lua:44: attempt to index a nil value (tick " + std::to_string(i) + ")");
      held = double(mallinfo2().uordblks - before) / 1e6;
      benchmark::DoNotOptimize(lines);
    }
  }
  state.counters["held_MB"] = held;
  state.counters["lines"] = kLines;
}

void BM_OutputLines400kIntoThePane(benchmark::State& state) {
  OutputLines<TOutputLog>(state, [](TOutputLog& log, std::string line) { log.Add(std::move(line)); });
}

void BM_OutputLines400kIntoADeque(benchmark::State& state) {
  OutputLines<std::deque<std::string>>(state, [](std::deque<std::string>& lines, std::string line) {
    lines.push_back(std::move(line));
  });
}

const std::deque<std::string>& Lines(const TOutputLog& log) { return log.GetLines(); }
const std::deque<std::string>& Lines(const std::deque<std::string>& lines) { return lines; }

// 20,000 reports, every other one at the error text's cut (8 KB), into the pane's model;
// held_MB as above, widget_KB what the kept lines would hand the window's list to show.
template <class Container, class Add>
void OutputLongLines(benchmark::State& state, Add add) {
  constexpr int kLines = 20000;
  const std::string cut = "bench/fog.lua:44: " + std::string(8192, 'x') + "... (91808 bytes more)";
  double held = 0, widget = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    {
      Container lines;
      for (int i = 0; i < kLines; ++i) add(lines, i % 2 ? cut : "bench/fog.lua:44: boom " + std::to_string(i));
      held = double(mallinfo2().uordblks - before) / 1e6;
      widget = 0;
      for (const std::string& line : Lines(lines)) widget += double(line.size()) / 1e3;
      benchmark::DoNotOptimize(lines);
    }
  }
  state.counters["held_MB"] = held;
  state.counters["widget_KB"] = widget;
}

void BM_OutputLongLinesIntoThePane(benchmark::State& state) {
  OutputLongLines<TOutputLog>(state, [](TOutputLog& log, const std::string& line) { log.Add(line); });
  if (state.counters["widget_KB"] > double(TOutputLog::kMostLines * (TOutputLog::kMostLineBytes + 32)) / 1e3)
    state.SkipWithError("the pane kept lines uncut");
}

void BM_OutputLongLinesIntoADeque(benchmark::State& state) {
  OutputLongLines<std::deque<std::string>>(state, [](std::deque<std::string>& lines, const std::string& line) {
    lines.push_back(line);
    if (lines.size() > TOutputLog::kMostLines) lines.pop_front();
  });
}

void BM_TickSlowUpdates(benchmark::State& state) {
  const std::string script = Replace(TestEffectScript(), "function Update(",
                                     "function SlowUpdate(s) local t = 0 for i = 1, 1000000 do t = t + i end end\n"
                                     "function Update(");
  LayerFrames(state, Replace(script, "CreateParticles(", "SlowUpdate(seconds) CreateParticles("), "slow", 4,
              [](TAnimWindow&) {},
              [](TPlatform& platform, TAnimWindow&) {
                TInputEvent event;
                platform.PollEvent(&event);  // the animation task's tick, when it is due
              });
}

// One 8192 x 8192 picture from the JPEG 2000 library's encoder, under a name of its own
// for each of `layers` layers ("bench/own<i>.jp2"); and how long the engine's reader
// takes to decode it, which such a texture's load spent before its size refused it.
struct THugeJpeg2000 {
  std::string bytes;
  double decodeMs = 0;
};

// A side x side picture of smooth gradients from the JPEG 2000 library's encoder.
std::string GradientJpeg2000(u32 side) {
  RegisterJpeg2000Codecs();
  std::vector<u8> rgba(size_t(side) * side * 4);
  for (u32 y = 0; y < side; ++y)
    for (u32 x = 0; x < side; ++x) {
      u8* p = &rgba[(size_t(y) * side + x) * 4];
      p[0] = u8(u64(x) * 256 / side);
      p[1] = u8(u64(y) * 256 / side);
      p[2] = u8(u64(x + y) * 128 / side);
    }
  return EncodeJpeg2000Pixels(rgba.data(), side, side, 3, {.jp2 = true, .ratio = 40, .irreversible = true});
}

const THugeJpeg2000& OwnHugeJpeg2000(int layers) {
  static const THugeJpeg2000 huge = [] {
    THugeJpeg2000 made{GradientJpeg2000(8192)};
    RegisterMemoryFile("bench/huge.jp2", made.bytes.data(), u32(made.bytes.size()));
    u8* pixels = nullptr;
    u32 w = 0, h = 0;
    i32 side = 0;
    bool alpha = false;
    const auto start = std::chrono::steady_clock::now();
    if (!ReadJpeg2000Image("bench/huge.jp2", &pixels, &w, &h, &side, &alpha) || w != 8192) abort();
    made.decodeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    FreeJpeg2000Image(pixels);
    return made;
  }();
  for (int i = 0; i < layers; ++i)
    RegisterMemoryFile(("bench/own" + std::to_string(i) + ".jp2").c_str(), huge.bytes.data(), u32(huge.bytes.size()));
  return huge;
}

// Layers whose systems were refused their texture for its size, as the user is told.
int RefusedForSize(TAnimWindow& preview) {
  int refused = 0;
  for (int i = 0; i < preview.GetSystemCount(); ++i)
    for (const TStr& note : preview.GetSystem(i)->GetSystem().GetTextureNotes())
      if (note.Find("too large for a plain texture") >= 0) ++refused;
  return refused;
}

// 16 layers whose Update each names its own 8192 x 8192 JPEG 2000 file as a plain texture,
// ticked as the editor's loop ticks them: `worst_ms` the longest time between two paints.
// Its peer, `decode_ms`: one decode of that file, which each such load once spent (in one
// native call no limit stops) before its size refused it; `decodes` counts those made.
void BM_TickOf16LayersWithAnOwn8192Jpeg2000(benchmark::State& state) {
  const THugeJpeg2000& huge = OwnHugeJpeg2000(16);
  const u64 decodes = QoImageDecodeCount();
  int refused = 0;
  LayerFrames(state, "SetNumParticles(10)\nfunction Update(s) SetTexture('own{layer}.jp2') end\n", "ownj2k", 16,
              [](TAnimWindow&) {},
              [&](TPlatform& platform, TAnimWindow& preview) {
                TInputEvent event;
                platform.PollEvent(&event);  // the animation task's tick, when it is due
                refused = RefusedForSize(preview);
              });
  state.counters["decode_ms"] = huge.decodeMs;
  state.counters["decodes"] = double(QoImageDecodeCount() - decodes);
  state.counters["file_KB"] = double(huge.bytes.size()) / 1024;
  if (refused != 16) state.SkipWithError("the layers' Update did not ask for their textures");
}

// Move Layer over 64 layers that each name their own 8192 x 8192 JPEG 2000 file as a plain
// texture when they load: the command reloads every one. Peer: `decode_ms`, as above.
void BM_MoveLayerOver64LayersWithAnOwn8192Jpeg2000(benchmark::State& state) {
  const THugeJpeg2000& huge = OwnHugeJpeg2000(64);
  TPreviewEditor e;
  TAnimWindow& preview = e.preview;
  TEditor& editor = e.editor;
  const std::string script = "SetNumParticles(10)\nSetTexture('own{layer}.jp2')\n"
                             "function Update(s) SetTexture('own{layer}.jp2') end\n";
  if (!LoadLayers(editor, script, "moveownj2k", 64)) {
    state.SkipWithError("the layers did not load");
    return;
  }
  const u64 decodes = QoImageDecodeCount();
  double worst = 0;
  int refused = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    editor.GetLayers().MoveLayer(0, 63);
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    refused = RefusedForSize(preview);
  }
  state.counters["worst_ms"] = worst;
  state.counters["decode_ms"] = huge.decodeMs;
  state.counters["decodes"] = double(QoImageDecodeCount() - decodes);
  editor.GetLayers().DeleteAll();
  if (refused != 64) state.SkipWithError("the reloaded layers did not ask for their textures");
}

// Layers of the built-in effect whose Update names a slow 4096 x 4096 JPEG 2000 file
// (`kSlowFiles` real files, shared by the layers in turn), ticked and painted as
// the editor's loop does from their open until every layer draws its texture: `open_ms` the
// 16 opens together, `worst_tick_ms` the slowest poll (the animation task's tick), `worst_ms`
// the longest time between two paints, `frames` how many there were. Peer:
// BM_TickBuiltInEffect, a tick of the effect alone. The decodes must all have been the
// worker's, none on this thread.
// Three files: their surfaces (64 MB each) fit in what the bench device's 256 MB of video
// memory leaves the layers (a fourth is refused for want of it, as the user is told).
constexpr int kSlowLayers = 16, kSlowFiles = 3;

// The editor's heap as a long session leaves it: blocks written and freed, held in by a
// block after them, and large blocks served from the heap rather than fresh mappings
// while it lives, so that a block of a surface's size comes from that used memory, which
// calloc must clear, not fresh pages.
class TUsedHeap {
 public:
  explicit TUsedHeap(size_t bytes) {
    mallopt(M_MMAP_MAX, 0);
    constexpr size_t kBlock = size_t(64) << 10;
    std::vector<void*> blocks(bytes / kBlock);
    for (void*& block : blocks) {
      block = std::malloc(kBlock);
      std::memset(block, 1, kBlock);
      mLow = std::min(mLow, static_cast<char*>(block));
      mHigh = std::max(mHigh, static_cast<char*>(block) + kBlock);
    }
    mPin = std::malloc(64);
    for (void* block : blocks) std::free(block);
  }
  ~TUsedHeap() {
    std::free(mPin);
    mallopt(M_MMAP_MAX, kMmapMax);
  }
  TUsedHeap(const TUsedHeap&) = delete;
  TUsedHeap& operator=(const TUsedHeap&) = delete;
  // A block of `bytes` asked for now comes from the used memory.
  bool Serves(size_t bytes) const {
    char* block = static_cast<char*>(std::malloc(bytes));
    const bool inside = block >= mLow && block + bytes <= mHigh;
    std::free(block);
    return inside;
  }

 private:
  static constexpr int kMmapMax = 65536;  // the allocator's default
  char* mLow = reinterpret_cast<char*>(UINTPTR_MAX);
  char* mHigh = nullptr;
  void* mPin = nullptr;
};

void BM_TickOf16LayersOpeningSlow4096Jpeg2000(benchmark::State& state) {
  static const std::string folder = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrix_bench_slow";
    std::filesystem::create_directories(dir);
    const std::string bytes = GradientJpeg2000(4096);
    for (int i = 0; i < kSlowFiles; ++i)
      std::ofstream(dir / ("slow" + std::to_string(i) + ".jp2"), std::ios::binary) << bytes;
    return dir.string();
  }();
  std::string script = Replace(TestEffectScript(), "function Update(", "function UpdateEffect(");
  script += "function Update(s)\n  SetTexture('::" + folder + "/slow{file}.jp2?slow')\n  UpdateEffect(s)\nend\n";
  TPreviewEditor e;
  // A layer of the built-in effect alone, open throughout, holds the effect's own texture,
  // which the registry would otherwise decode again for the first slow layer: the decodes
  // counted below are the slow files' alone.
  if (!LoadLayers(e.editor, TestEffectScript(), "slowplain", 1)) state.SkipWithError("no layer");
  // Its first frames pay the engine's first ticks, as in every row that ticks.
  for (int frame = 0; frame < 30; ++frame) {
    TInputEvent event;
    e.platform->PollEvent(&event);
    RenderCanvasFrame(e.windows, kWidth, kHeight, 0, 0);
  }
  const u64 workerDecodes = GetTextureDecodesDone(), decodes = QoImageDecodeCount();
  const u64 surfaceBytes = QoSurfacePixelBytesOnThisThread();
  // A hand-over's surface must not pass by finding fresh pages.
  const TUsedHeap used(size_t(320) << 20);
  if (!used.Serves(size_t(64) << 20)) state.SkipWithError("a surface-sized block did not come from used memory");
  double worstTick = 0, worst = 0, openMs = 0;
  int frames = 0, textured = 0;
  cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* canvas = cairo_create(window);
  for (auto _ : state) {
    static std::list<std::string> scripts;  // the file map keeps only the address
    const auto opening = std::chrono::steady_clock::now();
    for (int i = 0; i < kSlowLayers; ++i) {
      scripts.push_back(Replace(script, "{file}", std::to_string(i % kSlowFiles)));
      const std::string file = "bench/slowtex" + std::to_string(i) + ".lua";
      RegisterMemoryFile(file.c_str(), scripts.back().data(), u32(scripts.back().size()));
      if (e.editor.GetLayers().LoadLayer(file, false) != TLayerList::kLoadedEffect) state.SkipWithError("no layer");
    }
    openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opening).count();
    // Until every layer draws its texture, or ten minutes of frames.
    for (textured = 0; textured < kSlowLayers && frames < 40000; ++frames) {
      const auto start = std::chrono::steady_clock::now();
      TInputEvent event;
      e.platform->PollEvent(&event);  // the animation task's tick, when it is due
      const auto ticked = std::chrono::steady_clock::now();
      TBackBufferView back;
      if (!RenderCanvasFrame(e.windows, kWidth, kHeight, 0, 0) || !BlitToWindow(canvas, back, 0, 0, kWidth, kHeight)) {
        state.SkipWithError("no frame was rendered");
        break;
      }
      const auto end = std::chrono::steady_clock::now();
      worstTick = std::max(worstTick, std::chrono::duration<double, std::milli>(ticked - start).count());
      worst = std::max(worst, std::chrono::duration<double, std::milli>(end - start).count());
      textured = 0;
      for (int i = 0; i < e.preview.GetSystemCount(); ++i) {
        auto* renderer = static_cast<T2dParticleRenderer*>(e.preview.GetSystem(i)->GetSystem().GetRenderer());
        textured += renderer->GetTexture() && renderer->GetTexture()->GetWidth() == 4096;
      }
    }
  }
  cairo_destroy(canvas);
  cairo_surface_destroy(window);
  e.editor.GetLayers().DeleteAll();
  state.counters["open_ms"] = openMs;
  state.counters["worst_tick_ms"] = worstTick;
  state.counters["worst_ms"] = worst;
  state.counters["frames"] = frames;
  state.counters["worker_decodes"] = double(GetTextureDecodesDone() - workerDecodes);
  state.counters["decodes"] = double(QoImageDecodeCount() - decodes);
  // What this thread's new surfaces allocated for their own pixels (the slow ones' come
  // from the worker).
  state.counters["surface_own_MB"] = double(QoSurfacePixelBytesOnThisThread() - surfaceBytes) / (1 << 20);
  if (textured != kSlowLayers) state.SkipWithError("not every layer drew its slow texture");
  if (GetTextureDecodesDone() - workerDecodes != kSlowFiles || QoImageDecodeCount() - decodes != kSlowFiles ||
      GetTextureDecodeThread() == std::this_thread::get_id())
    state.SkipWithError("a slow texture was not decoded on the worker, once a file");
}

// A pack beside the bench with a 4096 x 4096 PNG of a photograph's weight (noise in the
// low bits: some 33 MB) and a small PNG, mounted into the name space.
struct TBenchPack {
  size_t bigBytes = 0;
};

const TBenchPack& MountBenchPack() {
  static const TBenchPack pack = [] {
    TBenchPack made;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrix_bench_pack";
    std::filesystem::create_directories(dir);
    const TStr common = gCommonDataDir;
    gCommonDataDir = TStr(dir.c_str());
    std::vector<u8> pixels(size_t(4096) * 4096 * 4);
    u32 seed = 12345;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      seed = seed * 1664525u + 1013904223u;
      pixels[i] = u8(seed >> 27);
      pixels[i + 1] = u8((seed >> 10) & 0xF);
      pixels[i + 2] = u8((seed >> 18) & 0xF);
      pixels[i + 3] = 255;
    }
    std::ofstream(dir / "big.png").close();  // the engine writes only to files that exist
    std::ofstream(dir / "small.png").close();
    SavePngImage("common:big.png", pixels.data(), 4096, 4096, 4096 * 4);
    SavePngImage("common:small.png", pixels.data(), 64, 64, 4096 * 4);
    gCommonDataDir = common;
    const auto slurp = [&](const char* name) {
      std::ifstream in(dir / name, std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string big = slurp("big.png"), small = slurp("small.png");
    made.bigBytes = big.size();
    const auto le32 = [](u32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const std::string bigName = "benchpack/big.png", smallName = "benchpack/small.png";
    const u32 directory = u32(8 + (1 + bigName.size() + 8) + (1 + smallName.size() + 8));
    std::ofstream(dir / "bench.qop", std::ios::binary)
        << "QOPK" + le32(2) + char(bigName.size()) + bigName + le32(directory) + le32(u32(big.size())) +
               char(smallName.size()) + smallName + le32(u32(directory + big.size())) + le32(u32(small.size())) +
               big + small;
    return made;
  }();
  OpenPackFile(gFileMap, TStr(("::" + (std::filesystem::temp_directory_path() / "kestrix_bench_pack/bench.qop").string()).c_str()));
  return pack;
}

// One layer whose Update names `name` as a slow texture, ticked and painted from its open
// until it draws the texture: the slowest tick, and the bytes the ticks read on this thread.
struct TAskedTicks {
  double worstTickMs = 0;
  double handOverTickMs = 0;  // the tick after which it was drawn
  u64 bytesRead = 0;
  bool drawn = false;
};

TAskedTicks TickUntilDrawn(TPreviewEditor& e, const std::string& name, i32 width) {
  static std::list<std::string> scripts;  // the file map keeps only the address
  scripts.push_back("SetNumParticles(10)\nfunction Update(s) SetTexture('" + name + "?slow') end\n");
  const std::string file = "bench/packtex" + std::to_string(scripts.size()) + ".lua";
  RegisterMemoryFile(file.c_str(), scripts.back().data(), u32(scripts.back().size()));
  TAskedTicks ticks;
  if (e.editor.GetLayers().LoadLayer(file, false) != TLayerList::kLoadedEffect) return ticks;
  cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* canvas = cairo_create(window);
  const u64 read = GetFileBytesReadOnThisThread();
  for (int frame = 0; frame < 40000 && !ticks.drawn; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    TInputEvent event;
    e.platform->PollEvent(&event);  // the animation task's tick, when it is due
    const double tickMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ticks.worstTickMs = std::max(ticks.worstTickMs, tickMs);
    TBackBufferView back;
    if (!RenderCanvasFrame(e.windows, kWidth, kHeight, 0, 0) || !BlitToWindow(canvas, back, 0, 0, kWidth, kHeight)) break;
    auto* renderer = static_cast<T2dParticleRenderer*>(e.preview.GetSystem(0)->GetSystem().GetRenderer());
    ticks.drawn = renderer->GetTexture() && renderer->GetTexture()->GetWidth() == width;
    if (ticks.drawn) ticks.handOverTickMs = tickMs;
  }
  ticks.bytesRead = GetFileBytesReadOnThisThread() - read;
  cairo_destroy(canvas);
  cairo_surface_destroy(window);
  e.editor.GetLayers().DeleteAll();
  WaitForTextureDecodes();
  FinishTextureDecodes();
  return ticks;
}

// The ticks of a layer that asks for a slow 4096 px PNG of some 33 MB in a pack, from the
// tick that asks to the one that hands it over: `worst_tick_ms`. Peers in the same run:
// `small_tick_ms`, the same for a 64 px PNG in the pack, and `copy_ms`, one copy of the
// whole entry on this thread (what asking for it once cost the tick). `tick_read_KB`: what
// the ticks read of files on this thread.
void BM_TickAskingForA33MBPackTexture(benchmark::State& state) {
  TPreviewEditor e;
  const TBenchPack& pack = MountBenchPack();
  TAskedTicks big, small;
  double copyMs = 0;
  // The preview's first layer pays the engine's first ticks (about 0.5 s under load).
  TickUntilDrawn(e, "benchpack/small.png", 64);
  for (auto _ : state) {
    small = TickUntilDrawn(e, "benchpack/small.png", 64);
    big = TickUntilDrawn(e, "benchpack/big.png", 4096);
    const auto start = std::chrono::steady_clock::now();
    TFile entry;
    std::vector<u8> bytes;
    if (entry.Open("benchpack/big.png", kFileReadBinary)) {
      bytes.resize(size_t(entry.Length()));
      entry.Read(bytes.data(), i32(bytes.size()));
    }
    copyMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["worst_tick_ms"] = big.worstTickMs;
  state.counters["handover_tick_ms"] = big.handOverTickMs;
  state.counters["small_tick_ms"] = small.worstTickMs;
  state.counters["copy_ms"] = copyMs;
  state.counters["file_MB"] = double(pack.bigBytes) / (1 << 20);
  state.counters["tick_read_KB"] = double(big.bytesRead) / 1024;
  if (!big.drawn || !small.drawn) state.SkipWithError("the layer did not draw its pack texture");
  if (big.bytesRead > pack.bigBytes / 4) state.SkipWithError("the ticks read the pack entry on the editor's thread");
}

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<u32> from(size_t(kWidth) * kHeight, 0x336699u), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(u32));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_TickBuiltInEffect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutputLongLinesIntoThePane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputLongLinesIntoADeque)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickOf16LayersOpeningSlow4096Jpeg2000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TickAskingForA33MBPackTexture)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SliderChangeBuiltInEffect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickAdditive5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLayersPastDrawBound)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FrameFog400)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Frame256EffectsPastOneParticleEach)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FrameFog4000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FrameFog16LayersAtTheCountBound)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OutputLines400kIntoThePane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputLines400kIntoADeque)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickSlowUpdates)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_TickOf16LayersWithAnOwn8192Jpeg2000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_MoveLayerOver64LayersWithAnOwn8192Jpeg2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
