// A slow texture is decoded beside the editor's thread: a layer naming one opens and
// plays without it, the Output pane says it loads and when it is ready, and a layer that
// goes before the decode ends drops it. The test holds the decode back with a latch of its
// own and waits for the worker's end as an event, never for a time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/clock.h"
#include "core/files/memoryfile.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/imagedecode_test_config.h"
#include "core/graphics/texturedecoder.h"
#include "core/particles/t2dparticlerenderer.h"
#include "editor.h"
#include "filetestutil.h"
#include "modelfixture.h"
#include "win/display/videomemorybudget.h"

namespace {

namespace fs = std::filesystem;

// 1500 pixels wide: past what a plain texture may be, so only "?slow" loads it.
constexpr u32 kWide = 1500;
const char kWideEffect[] =
    "SetTexture('wide.png?slow')\nSetNumParticles(8)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";
const char kPlainEffect[] = "SetNumParticles(8)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";
// What wide.png counts, from its header, under the scripts' ceiling and on the device.
constexpr size_t kWideBytes = size_t(2048) * 64 * 4;

std::string SlowEffect(const std::string& name) {
  return "SetTexture('" + name + "?slow')\nSetNumParticles(8)\npPosition:Init(dLocus)\n"
         "function Update(s) CreateParticles(1) end\n";
}

// Where a slow texture's bytes may live besides a plain file: an entry of a pack mounted
// beside the effect, or a block registered in memory.
struct TSource {
  const char* what;
  const char* name;  // as the script names it
};
const TSource kSources[] = {{"a file", "wide.png"}, {"a pack", "packed/wide.png"}, {"memory", "memory/wide.png"}};

// The pixel at (x, y) of wide.png, 0xAARRGGBB: noise, so the file is as large as its pixels.
u32 WidePixel(u32 x, u32 y) {
  u32 v = (x + 1) * 2654435761u ^ (y + 7) * 2246822519u;
  v ^= v >> 15;
  return 0xFF000000u | (v * 2654435761u >> 8);
}

void WriteNoisyPng(const fs::path& path) {
  std::vector<u32> pixels(size_t(kWide) * 64);
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < kWide; ++x) pixels[size_t(y) * kWide + x] = WidePixel(x, y);
  Spill(path, "");  // the engine writes only to files that exist
  ASSERT_TRUE(WritePngImage(("::" + path.string()).c_str(), 0, i32(kWide), 64, i32(kWide * 4),
                            reinterpret_cast<const u8*>(pixels.data())));
}

class SlowTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteNoisyPng(mFolder.Dir() / "wide.png");
    mWideBytes = Slurp(mFolder.Dir() / "wide.png");
    // The editor mounts the packs of an effect's folder as it opens the effect.
    WriteBytes(mFolder.Path("data.qop"), BuildPack({{"packed/wide.png", mWideBytes}}));
    RegisterMemoryFile("memory/wide.png", mWideBytes.data(), u32(mWideBytes.size()));
  }
  void TearDown() override { RegisterMemoryFile("memory/wide.png", nullptr, 0); }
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

  // Every decode queued so far handed over (or dropped) as a tick's start does.
  static void Settle() {
    WaitForTextureDecodes();
    FinishTextureDecodes();
  }

  TTestFolder mFolder{"kestrix_slowtexture_"};
  std::string mWideBytes;
  TOutputLines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
  TClock mClock;
  TFxSpriteAnimTask mTask{&mClock};
};

const char kLoading[] = "Texture loading: wide.png?slow";
const char kReady[] = "Texture ready: wide.png?slow";
// A slow texture is a plain surface: the particles are drawn without it, and the pane says so.
const char kNotDrawn[] =
    "Texture not drawn: wide.png?slow (a slow or simple texture is a plain surface, which particles cannot be drawn "
    "with: they are drawn without a texture)";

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
  EXPECT_EQ(Said(kNotDrawn), 0);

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
  EXPECT_EQ(Said(kNotDrawn), 1) << ::testing::PrintToString(mOutput.Get());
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
  for (const TSource& source : kSources)
    for (const Road& road : kRoads) {
      const std::string what = std::string(source.what) + ", " + road.name;
      TLayerList& layers = mEditor.GetLayers();
      layers.DeleteAll();
      Settle();
      const size_t before = lua_getsharedmemcount(), video = TVideoMemoryBudget::GetCharged();
      auto latch = std::make_unique<TTextureDecodeHold>();
      AddEffect("wide.lua", SlowEffect(source.name));
      AddEffect("plain.lua", kPlainEffect);
      EXPECT_GE(lua_getsharedmemcount() - before, kWideBytes) << what << ": counted from its header";
      EXPECT_EQ(TVideoMemoryBudget::GetCharged() - video, kWideBytes) << what;
      const std::weak_ptr<TFxSprite> wide = Layer(0);
      road.act(layers);
      latch.reset();
      WaitForTextureDecodes();
      EXPECT_EQ(FinishTextureDecodes(), road.handedOver) << what;
      if (const TFxSpriteRef still = wide.lock()) {
        EXPECT_FALSE(DrawnTexture(still)) << what;
      }
      if (road.handedOver == 0) {
        EXPECT_LT(lua_getsharedmemcount() - before, kWideBytes) << what << ": given back";
        EXPECT_EQ(TVideoMemoryBudget::GetCharged(), video) << what << ": given back";
      }
    }
}

// A slow texture in a pack or in memory is decoded beside the editor's thread as one in a
// plain file is: its bytes are read as the layer asks, the open comes back at once and the
// texture is handed over at a tick's start.
TEST_F(SlowTextureTest, ASlowTextureInAPackOrInMemoryIsDecodedOnTheWorker) {
  for (const TSource& source : kSources) {
    TLayerList& layers = mEditor.GetLayers();
    layers.DeleteAll();
    Settle();
    mOutput.Take();
    const u64 decoded = GetTextureDecodesDone();
    auto latch = std::make_unique<TTextureDecodeHold>();
    AddEffect("wide.lua", SlowEffect(source.name));
    const TFxSpriteRef sprite = Layer(0);
    EXPECT_EQ(GetTextureDecodesDone(), decoded) << source.what;
    EXPECT_FALSE(DrawnTexture(sprite)) << source.what;
    const std::string loading = std::string("Texture loading: ") + source.name + "?slow";
    EXPECT_EQ(Said(loading), 1) << source.what << ": " << ::testing::PrintToString(mOutput.Get());
    mTask.Add(sprite);
    Tick();
    EXPECT_FALSE(DrawnTexture(sprite)) << source.what;
    latch.reset();
    WaitForTextureDecodes();
    EXPECT_EQ(GetTextureDecodesDone(), decoded + 1) << source.what;
    EXPECT_NE(GetTextureDecodeThread(), std::this_thread::get_id());
    Tick();
    const TTextureRef texture = DrawnTexture(sprite);
    ASSERT_TRUE(texture) << source.what;
    EXPECT_EQ(texture->GetWidth(), i32(kWide)) << source.what;
    EXPECT_EQ(Said(std::string("Texture ready: ") + source.name + "?slow"), 1) << source.what;
  }
}

// The editor's thread reads no more of a slow texture than its header as a layer opens,
// wherever it lives (a file, a pack entry, a memory block): the worker reads the bytes,
// and the texture it hands over holds the file's pixels.
TEST_F(SlowTextureTest, OpeningALayerReadsOnlyTheHeaderOfItsSlowTexture) {
  ASSERT_GT(mWideBytes.size(), size_t(kWide) * 64 * 3);
  for (const TSource& source : kSources) {
    TLayerList& layers = mEditor.GetLayers();
    layers.DeleteAll();
    Settle();
    // What opening a layer reads of its own: the same effect without the texture.
    u64 at = GetFileBytesReadOnThisThread();
    AddEffect("plain.lua", kPlainEffect);
    const u64 plainRead = GetFileBytesReadOnThisThread() - at;
    layers.DeleteAll();
    at = GetFileBytesReadOnThisThread();
    AddEffect("wide.lua", SlowEffect(source.name));
    const u64 slowRead = GetFileBytesReadOnThisThread() - at;
    EXPECT_LT(slowRead, plainRead + 512) << source.what << ": the header only, of " << mWideBytes.size() << " bytes";
    const TFxSpriteRef sprite = Layer(0);
    mTask.Add(sprite);
    Settle();
    Tick();
    const TTextureRef texture = DrawnTexture(sprite);
    ASSERT_TRUE(texture) << source.what;
    EXPECT_EQ(texture->GetWidth(), i32(kWide)) << source.what;
  }
}

// A slow decode that fails gives back what its texture counted, under the scripts'
// ceiling and on the device, as it is handed over, whoever still holds the texture, and
// the layer says why once.
TEST_F(SlowTextureTest, AFailedDecodeGivesItsChargesBackAsItIsHandedOver) {
  const std::string cut = mWideBytes.substr(0, mWideBytes.size() / 2);
  // The header of wide.png followed by bytes of no image.
  const std::string garbled = mWideBytes.substr(0, 33) + std::string(mWideBytes.size() - 33, '\x5a');
  const struct {
    const char* what;
    std::string atLoad, atDecode;  // the file as the layer asks, and as the worker reads it
  } kFailures[] = {
      {"cut", cut, cut},
      {"no image after its header", garbled, garbled},
      {"changed on disk between header and decode", mWideBytes, "not an image"},
  };
  // The effect also names the texture at every step, after the failure too.
  const std::string effect = "SetTexture('bad.png?slow')\nSetNumParticles(8)\npPosition:Init(dLocus)\n"
                             "function Update(s) SetTexture('bad.png?slow') CreateParticles(1) end\n";
  for (const auto& failure : kFailures) {
    TLayerList& layers = mEditor.GetLayers();
    layers.DeleteAll();
    Settle();
    mOutput.Take();
    const size_t before = lua_getsharedmemcount(), video = TVideoMemoryBudget::GetCharged();
    Spill(mFolder.Dir() / "bad.png", failure.atLoad);
    auto latch = std::make_unique<TTextureDecodeHold>();
    AddEffect("bad.lua", effect);
    const TFxSpriteRef sprite = Layer(0);
    EXPECT_GE(lua_getsharedmemcount() - before, kWideBytes) << failure.what;
    EXPECT_EQ(TVideoMemoryBudget::GetCharged() - video, kWideBytes) << failure.what;
    Spill(mFolder.Dir() / "bad.png", failure.atDecode);
    latch.reset();
    WaitForTextureDecodes();
    mTask.Add(sprite);
    // A tick with no step due hands the failure over: the layer, which still holds the
    // texture until its next step, does not keep its charges.
    mTask.Animate();
    EXPECT_LT(lua_getsharedmemcount() - before, kWideBytes) << failure.what;
    EXPECT_EQ(TVideoMemoryBudget::GetCharged(), video) << failure.what;
    for (int tick = 0; tick < 3; ++tick) Tick();
    EXPECT_EQ(TVideoMemoryBudget::GetCharged(), video) << failure.what;
    const Lines& lines = mOutput.Get();
    const auto said = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("Texture not loaded: bad.png?slow: ") != std::string::npos &&
             line.find("damaged") != std::string::npos;
    });
    EXPECT_EQ(said, 1) << failure.what << ": " << ::testing::PrintToString(lines);
    EXPECT_FALSE(DrawnTexture(sprite)) << failure.what;
  }
}

}  // namespace

namespace {

// Each end of a slow texture's decode gives back exactly what its texture counted from
// its header: on the device, and under the scripts' ceiling.
TEST_F(SlowTextureTest, EveryEndOfADecodeGivesBackWhatItCounted) {
  const struct {
    const char* name;
    bool handedOver;  // the texture reached the layer before the end
    std::function<void(TLayerList&)> end;
  } kEnds[] = {
      // No latch: the decode is queued or under way as the layer goes.
      {"closed while its decode runs", false, [](TLayerList& layers) { layers.DeleteLayer(0); }},
      {"closed once it was drawn", true, [](TLayerList& layers) { layers.DeleteLayer(0); }},
      {"run again without it once it was drawn", true,
       [](TLayerList& layers) {
         layers.Get(0).text = kPlainEffect;
         layers.RerunAll();
       }},
  };
  for (const auto& end : kEnds) {
    TLayerList& layers = mEditor.GetLayers();
    layers.DeleteAll();
    Settle();
    const size_t before = lua_getsharedmemcount(), video = TVideoMemoryBudget::GetCharged();
    AddEffect("wide.lua", kWideEffect);
    AddEffect("plain.lua", kPlainEffect);
    EXPECT_EQ(TVideoMemoryBudget::GetCharged() - video, kWideBytes) << end.name;
    if (end.handedOver) {
      Settle();
      mTask.Add(Layer(0));
      Tick();
      ASSERT_TRUE(DrawnTexture(Layer(0))) << end.name;
    }
    end.end(layers);
    Settle();
    EXPECT_EQ(TVideoMemoryBudget::GetCharged(), video) << end.name;
    EXPECT_LT(lua_getsharedmemcount() - before, kWideBytes) << end.name;
    if (layers.GetCount() == 2) {
      EXPECT_FALSE(DrawnTexture(Layer(0))) << end.name;
    }
  }
}

}  // namespace

namespace {

// Holds the worker's decode mid-way: its buffer allocated, its data not yet read.
struct TMidDecode {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false, released = false;
};
TMidDecode* gMidDecode = nullptr;

void HoldMidDecode() {
  std::unique_lock<std::mutex> lock(gMidDecode->mutex);
  gMidDecode->started = true;
  gMidDecode->changed.notify_all();
  gMidDecode->changed.wait(lock, [] { return gMidDecode->released; });
}

// The game's pack cut short by another program while the editor plays a layer of its slow
// texture: while the texture waits for the worker, while the worker decodes it, and once
// it was drawn, as the layer runs again and reads its header. The editor goes on, the
// layer says why, and what the texture counted is given back.
TEST_F(SlowTextureTest, APackCutShortUnderASlowTextureEndsNothingAndTheLayerSaysWhy) {
  const std::string pack = mFolder.Path("data.qop");
  const auto cut = [&] { ASSERT_EQ(truncate(pack.c_str(), 0), 0); };
  const struct {
    const char* when;
    std::function<void()> act;
  } kWhens[] = {
      {"as it waits for the worker",
       [&] {
         auto latch = std::make_unique<TTextureDecodeHold>();
         AddEffect("wide.lua", SlowEffect("packed/wide.png"));
         cut();
       }},
      {"as the worker decodes it",
       [&] {
         TMidDecode mid;
         gMidDecode = &mid;
         QoSetImageDecodeHook(HoldMidDecode);
         AddEffect("wide.lua", SlowEffect("packed/wide.png"));
         {
           std::unique_lock<std::mutex> lock(mid.mutex);
           mid.changed.wait(lock, [&] { return mid.started; });
         }
         cut();
         QoSetImageDecodeHook(nullptr);
         {
           std::lock_guard<std::mutex> lock(mid.mutex);
           mid.released = true;
         }
         mid.changed.notify_all();
         WaitForTextureDecodes();
         gMidDecode = nullptr;
       }},
      {"once drawn, as the layer runs again",
       [&] {
         AddEffect("wide.lua", SlowEffect("packed/wide.png"));
         mTask.Add(Layer(0));
         Settle();
         Tick();
         ASSERT_TRUE(DrawnTexture(Layer(0)));
         cut();
         // Run again without a mount again (F5 would find the pack holding no name now).
         mEditor.GetLayers().RerunSelected(false);
       }},
  };
  for (const auto& when : kWhens) {
    TLayerList& layers = mEditor.GetLayers();
    layers.DeleteAll();
    Settle();
    WriteBytes(pack, BuildPack({{"packed/wide.png", mWideBytes}}));
    mOutput.Take();
    const size_t before = lua_getsharedmemcount(), video = TVideoMemoryBudget::GetCharged();
    when.act();
    Settle();
    const TFxSpriteRef sprite = Layer(0);
    mTask.Add(sprite);
    for (int tick = 0; tick < 3; ++tick) Tick();
    EXPECT_FALSE(DrawnTexture(sprite)) << when.when;
    EXPECT_GT(sprite->GetSystem().GetParticleCount(), 0u) << when.when << ": the layer plays on";
    EXPECT_LT(lua_getsharedmemcount() - before, kWideBytes) << when.when << ": given back";
    EXPECT_EQ(TVideoMemoryBudget::GetCharged(), video) << when.when << ": given back";
    const Lines& lines = mOutput.Get();
    const auto said = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("Texture not loaded: packed/wide.png?slow: the pack changed on disk") != std::string::npos;
    });
    EXPECT_EQ(said, 1) << when.when << ": " << ::testing::PrintToString(lines);
  }
}

}  // namespace

namespace {

// As a user meets it: a build script rewrites the game's pack in place again and again
// while the editor opens layers of its slow texture and plays them. Whatever each read
// meets, the editor goes on, every layer's texture is drawn or the layer says why, and
// what the textures counted is given back as the layers go.
TEST_F(SlowTextureTest, APackRewrittenInALoopWhileItsLayersPlayEndsNothing) {
  const std::string pack = mFolder.Path("data.qop");
  const std::string bytes = BuildPack({{"packed/wide.png", mWideBytes}});
  std::atomic<bool> stop{false};
  std::atomic<int> rewrites{0};
  std::thread script([&] {
    // Cut and written again, or written over in place, by turns.
    for (int turn = 0; !stop; ++turn) {
      const int fd = open(pack.c_str(), turn % 2 ? O_WRONLY : O_WRONLY | O_TRUNC);
      if (fd < 0) continue;
      for (size_t at = 0; at < bytes.size() && !stop; at += 16384) {
        const size_t n = std::min<size_t>(16384, bytes.size() - at);
        if (write(fd, bytes.data() + at, n) != ssize_t(n)) break;
      }
      close(fd);
      ++rewrites;
    }
  });
  TLayerList& layers = mEditor.GetLayers();
  const size_t before = lua_getsharedmemcount(), video = TVideoMemoryBudget::GetCharged();
  constexpr int kRounds = 12;
  int told = 0;
  for (int round = 0; round < kRounds; ++round) {
    layers.DeleteAll();
    Settle();
    mOutput.Take();
    AddEffect("wide.lua", SlowEffect("packed/wide.png"));
    const TFxSpriteRef sprite = Layer(0);
    mTask.Add(sprite);
    for (int tick = 0; tick < 3; ++tick) Tick();
    Settle();
    Tick();
    const Lines& lines = mOutput.Get();
    const bool said = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      // Not found: the pack was mounted as it was written, before its entry.
      return line.rfind("Texture ready: packed/wide.png?slow", 0) == 0 ||
             line.rfind("Texture not loaded: packed/wide.png?slow: ", 0) == 0 ||
             line.rfind("Texture not found: packed/wide.png?slow", 0) == 0;
    });
    told += said || DrawnTexture(sprite);
    EXPECT_GT(sprite->GetSystem().GetParticleCount(), 0u) << "round " << round << ": the layer plays";
  }
  stop = true;
  script.join();
  layers.DeleteAll();
  Settle();
  EXPECT_EQ(told, kRounds);
  EXPECT_GT(rewrites.load(), 0);
  EXPECT_LT(lua_getsharedmemcount() - before, kWideBytes) << "given back";
  EXPECT_EQ(TVideoMemoryBudget::GetCharged(), video) << "given back";
}

}  // namespace

namespace {

// The game's pack written over in place, within the file system's clock tick (its size and
// time as they were), while a layer's slow texture waits for the worker: its entry now
// holds a picture larger than the one counted from its header. The worker refuses it
// before allocating its pixels, the layer says why, and the count goes back.
TEST_F(SlowTextureTest, APackRewrittenWithALargerPictureIsRefusedBeforeItIsDecoded) {
  const std::string pack = mFolder.Path("data.qop");
  WriteBytes(pack, BuildPack({{"packed/wide.png", mWideBytes}}));
  struct stat was;
  ASSERT_EQ(stat(pack.c_str(), &was), 0);
  // 4000 x 64 pixels of one colour: a short file declaring a larger surface than the one counted.
  const std::vector<u32> flat(size_t(4000) * 64, 0xFF336699u);
  const fs::path larger = mFolder.Dir() / "larger.png";
  Spill(larger, "");
  ASSERT_TRUE(WritePngImage(("::" + larger.string()).c_str(), 0, 4000, 64, 4000 * 4,
                            reinterpret_cast<const u8*>(flat.data())));
  const std::string over = BuildPack({{"packed/wide.png", Slurp(larger)}});
  ASSERT_LT(over.size(), size_t(was.st_size));

  TLayerList& layers = mEditor.GetLayers();
  const size_t before = lua_getsharedmemcount(), video = TVideoMemoryBudget::GetCharged();
  const u64 decodes = QoImageDecodeCount();
  {
    auto latch = std::make_unique<TTextureDecodeHold>();
    AddEffect("wide.lua", SlowEffect("packed/wide.png"));
    std::fstream(pack, std::ios::binary | std::ios::in | std::ios::out) << over;
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, pack.c_str(), times, 0), 0);
  }
  Settle();
  EXPECT_EQ(QoImageDecodeCount(), decodes) << "nothing allocated for the larger picture";
  const TFxSpriteRef sprite = Layer(0);
  mTask.Add(sprite);
  for (int tick = 0; tick < 3; ++tick) Tick();
  EXPECT_FALSE(DrawnTexture(sprite));
  EXPECT_LT(lua_getsharedmemcount() - before, kWideBytes) << "given back";
  EXPECT_EQ(TVideoMemoryBudget::GetCharged(), video) << "given back";
  const Lines& lines = mOutput.Get();
  const auto said = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("Texture not loaded: packed/wide.png?slow: changed on disk (") != std::string::npos &&
           line.find("now declares 4000 x 64 pixels") != std::string::npos;
  });
  EXPECT_EQ(said, 1) << ::testing::PrintToString(lines);
  layers.DeleteAll();
  Settle();
}

}  // namespace
