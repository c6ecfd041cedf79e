// The engine as a game links it (the `qolib` target) with nothing installed by hand: the
// platform is built over a game folder, a display mode set, a texture and a line of text
// drawn, script and sound assets loaded through the asset registry, the sound played
// through the SDL audio device (its "disk" driver writes what it plays to a file), a
// setting changed, and the platform torn down and built again over another folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../graphics/texturefixture.h"
#include "../sound/oggfixture.h"
#include "../sound/sdlaudiofile.h"
#include "../text/fontfixture.h"
#include "core/base/inputevent.h"
#include "core/base/log.h"
#include "core/base/task.h"
#include "core/files/asset.h"
#include "core/graphics/animatedtexture.h"
#include "core/graphics/assetmap.h"
#include "core/graphics/renderer/renderer.h"
#include "core/graphics/texture.h"
#include "core/script/scriptcode.h"
#include "core/text/fontcache.h"
#include "core/text/textlayout.h"
#include "platform/dsound/dsound_test_config.h"
#include "platform/win32/processapi_test_config.h"
#include "win/display/directx.h"
#include "win/display/dxdisplayhandler.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "win/shell/settings.h"
#include "win/sound/sound.h"
#include "win/sound/soundcallback.h"
#include "win/sound/soundinstance.h"
#include "testfolder.h"

namespace fs = std::filesystem;

namespace {

constexpr i32 kWidth = 320;
constexpr i32 kHeight = 240;
constexpr u32 kTextureColour = 0xFF20C040u;

// A font whose printable characters are filled boxes `advance` units wide.
std::vector<u8> BoxFont(f32 advance) {
  TMiniVecWriter w;
  for (u32 c = 32; c <= 126; ++c)
    w.AddGlyph(c == ' ' ? BoxGlyph(c, 0, 0, 0, 0, advance) : BoxGlyph(c, 0, advance, -75, 0, advance));
  return w.Build();
}

void WriteFile(const std::string& path, const std::vector<u8>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mRoot = MakeTestFolder().string() + "/";
    for (const char* sub : {"data", "common", "desktop", "config"}) fs::create_directories(mRoot + sub);
    setenv("XDG_DATA_HOME", (mRoot + "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (mRoot + "common").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (mRoot + "desktop").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (mRoot + "config").c_str(), 1);
    mSavedFolder = fs::current_path().string();
  }
  void TearDown() override {
    DeletePlatform();
    unsetenv("QO_DSOUND_BACKEND");
    QoProcessSetModuleFileName(nullptr);
    fs::current_path(mSavedFolder);
    gLegacyLineWrap = 0;
    fs::remove_all(mRoot);
  }

  // A game folder "<name>/" with the executable and its assets: fonts/game.mvec (boxes
  // of `advance` units), a script, a texture and a tone.
  std::string MakeGame(const std::string& name, f32 advance) {
    const std::string folder = mRoot + name + "/";
    const std::string assets = folder + "assets/";
    WriteFile(folder + "Game.bin", {});
    WriteFile(assets + "fonts/game.mvec", BoxFont(advance));
    const std::string script = "answer = 6 * 7\n";
    WriteFile(assets + "scripts/answer.lua", std::vector<u8>(script.begin(), script.end()));
    WriteFile(assets + "sounds/tone.ogg", EncodeOgg(mTone, 44100, 2));
    const std::string png = EncodePng(TTestImage::Solid(8, 8, 0x20, 0xC0, 0x40, 0xFF), PNG_COLOR_TYPE_RGB_ALPHA, 8);
    WriteFile(assets + "images/green.png", std::vector<u8>(png.begin(), png.end()));
    return folder;
  }

  // What a game's start does: the platform data, then the platform over it.
  TPlatform* NewPlatform(const std::string& gameFolder) {
    DeletePlatform();
    QoProcessSetModuleFileName((gameFolder + "Game.bin").c_str());
    mPlatform = new TPlatform(CreatePlatformData(nullptr, nullptr, "", 1, true));
    return mPlatform;
  }
  void DeletePlatform() {
    delete mPlatform;
    mPlatform = nullptr;
  }

  // The right edge of the first line of `text` in the font "fonts/game.mvec".
  static i32 LineEnd(const char* text) {
    TTextLayout* layout = TTextLayout::Create(text, 1000, 200, 0, "fonts/game.mvec", 50, TColor(1, 1, 1, 1));
    const i32 end = layout->GetLine(0).runs.back().xEnd;
    TTextLayout::Delete(layout);
    return end;
  }

  std::string mRoot;
  std::string mSavedFolder;
  std::vector<int16_t> mTone = MakeTone(0.25, 44100, 2, 440.0);
  TPlatform* mPlatform = nullptr;
};

TEST_F(EngineTest, AnAnimatedTexturesTaskLeavesThePlatformsTaskListWithTheTexture) {
  NewPlatform(MakeGame("game", 10.0f));
  struct TPlayer : TTask {
    explicit TPlayer(i32* runs, bool* gone) : mRuns(runs), mGone(gone) {}
    ~TPlayer() override { *mGone = true; }
    bool Run() override { return ++*mRuns, true; }
    i32* mRuns;
    bool* mGone;
  };
  i32 runs = 0;
  bool gone = false;
  TPlayer* player = new TPlayer(&runs, &gone);
  mPlatform->AddTask(player);
  {
    auto texture = std::make_shared<TAnimatedTexture>("walk.anm");
    texture->SetTask(player);
    mPlatform->GetTaskList()->Run(0);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(gone);
  }
  EXPECT_TRUE(gone);
  EXPECT_FALSE(mPlatform->GetTaskList()->Contains(player));
  mPlatform->GetTaskList()->Run(0);  // nothing left to run
  EXPECT_EQ(runs, 1);
}

TEST_F(EngineTest, AFrameShowsATextureAndALineOfText) {
  NewPlatform(MakeGame("game", 40));
  mPlatform->SetDisplayMode(kWidth, kHeight, false);
  TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
  ASSERT_NE(handler, nullptr) << "the display mode reached the display";
  ASSERT_TRUE(handler->IsReady());

  TAssetMap assets;
  assets.SetAutoLoad(true);
  TTextureRef texture = AssetCast<TTexture>(assets.GetTexture("images/green"));
  ASSERT_TRUE(texture) << "a texture asset through the registry";
  TTextLayout* text = TTextLayout::Create("Hello", 300, 100, 0, "fonts/game.mvec", 50, TColor(1, 1, 1, 1));
  const TRect textBox(10, 10, 310, 110);
  // The 8 x 8 texture at 8 times its size around (232, 182), with room for edge pixels.
  const TRect textureBox(190, 140, 275, 225);

  TRenderer* renderer = TRenderer::GetInstance();
  ASSERT_TRUE(renderer->BeginDraw(false));
  {
    TBegin2dScope scope;
    ASSERT_TRUE(scope.IsBegun());
    renderer->DrawRect(TRect(0, 0, kWidth, kHeight), TColor(0, 0, 0, 1), TTextureRef());
    texture->DrawAt(232, 182, 1.0f, 8.0f, 0.0f, 0);
    text->Draw(textBox, 1.0f, 0, 1.0f, nullptr);
  }
  renderer->EndDraw(false);
  TTextLayout::Delete(text);

  const std::vector<u32> frame = ReadBackBuffer(kWidth, kHeight);
  auto at = [&](i32 x, i32 y) { return frame[size_t(y) * kWidth + x]; };
  auto inside = [](const TRect& r, i32 x, i32 y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
  EXPECT_EQ(at(232, 182), kTextureColour & 0xFFFFFFu) << "the texture";
  EXPECT_EQ(at(205, 155), kTextureColour & 0xFFFFFFu) << "the texture";
  i32 lit = 0;
  for (i32 y = 0; y < kHeight; ++y) {
    for (i32 x = 0; x < kWidth; ++x) {
      if (inside(textBox, x, y)) {
        lit += at(x, y) == 0xFFFFFFu;
      } else if (!inside(textureBox, x, y)) {
        ASSERT_EQ(at(x, y), 0u) << "outside the text and the texture, at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(lit, 100) << "the text's glyphs are drawn in its box";
}

TEST_F(EngineTest, ScriptAndSoundAssetsLoadAndTheSoundPlaysOnTheAudioDevice) {
  // The game's audio device: SDL, whose "disk" driver writes what it plays to a file.
  SdlDiskAudio disk("engine_test.raw");
  setenv("QO_DSOUND_BACKEND", "sdl", 1);
  NewPlatform(MakeGame("game", 40));

  TAssetMap assets;
  assets.SetAutoLoad(true);
  std::shared_ptr<TScriptCode> script = AssetCast<TScriptCode>(assets.GetScriptCode("scripts/answer"));
  ASSERT_TRUE(script) << "a script asset through the registry";
  EXPECT_GT(script->GetSize(), 0u);

  ASSERT_TRUE(mPlatform->StartSound()) << "sound starts without an engine window";
  std::shared_ptr<TSound> sound = AssetToSound(assets.GetSound("sounds/tone").get());
  ASSERT_TRUE(sound) << "a sound asset through the registry";
  std::shared_ptr<TSoundInstance> instance = sound->Play(false);
  ASSERT_TRUE(instance);
  std::vector<IDirectSoundBuffer*> buffers = QoDsGetBuffers();
  ASSERT_EQ(buffers.size(), 1u);
  struct TFinish : TSoundCallBack {
    void OnFinished(std::shared_ptr<TSoundInstance>, std::shared_ptr<TSound>) override { ++mCalls; }
    int mCalls = 0;
  } finish;
  sound->SetFollowUp(instance, &finish, nullptr);
  ASSERT_TRUE(SdlDiskAudio::WaitUntilStopped(buffers[0])) << "the sound never finished";
  // The game loop's idle passes update the sound manager, which tells of the end.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (finish.mCalls == 0 && std::chrono::steady_clock::now() < until) {
    TInputEvent event;
    mPlatform->PollEvent(&event);
  }
  EXPECT_EQ(finish.mCalls, 1) << "the end of the sound reached the game through the event poll";
  instance.reset();
  sound.reset();
  DeletePlatform();  // the sound manager goes with the platform and closes the device

  const std::vector<int16_t> written = disk.Samples();
  const std::vector<int16_t> reference = DecodeOgg(EncodeOgg(mTone, 44100, 2));
  const long inTone = SdlDiskAudio::FirstSound(reference);
  const long inFile = SdlDiskAudio::FirstSound(written);
  ASSERT_GE(inTone, 0);
  ASSERT_GE(inFile, inTone) << "nothing audible was written";
  const size_t start = size_t(inFile - inTone);
  ASSERT_LE(start + reference.size(), written.size());
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), written.begin() + long(start)))
      << "the decoded tone, sample for sample";
}

TEST_F(EngineTest, TheLegacyLineWrapSettingChangesTheLayout) {
  NewPlatform(MakeGame("game", 40));
  auto lines = [] {
    TTextLayout* layout = TTextLayout::Create("abcdefgh", 30, 1000, 0, "fonts/game.mvec", 50, TColor(1, 1, 1, 1));
    const i32 count = layout->GetLineCount();
    TTextLayout::Delete(layout);
    return count;
  };
  const i32 before = lines();
  SetSetting("legacylinewrap", "0");  // any value turns it on
  const i32 after = lines();
  EXPECT_EQ(before, 8) << "an overflowing character moves to the next line";
  EXPECT_EQ(after, 4) << "the overflowing character stays on its line";
}

TEST_F(EngineTest, APlatformBuiltAgainOverAnotherFolderUsesThatFoldersFonts) {
  NewPlatform(MakeGame("first", 40));
  mPlatform->SetDisplayMode(kWidth, kHeight, false);
  const i32 narrow = LineEnd("aaaa");
  DeletePlatform();
  EXPECT_EQ(TDXDisplayHandler::GetInstance(), nullptr) << "the display went with the platform";

  NewPlatform(MakeGame("second", 80));
  mPlatform->SetDisplayMode(kWidth, kHeight, false);
  ASSERT_TRUE(TDXDisplayHandler::GetInstance() && TDXDisplayHandler::GetInstance()->IsReady());
  const i32 wide = LineEnd("aaaa");
  EXPECT_GT(narrow, 0);
  EXPECT_NEAR(wide, 2 * narrow, 2) << "the second game's font, not the first one's";
}

}  // namespace

namespace {

// "QOPK", the count, the directory, then the entries' bytes.
std::vector<u8> PackOfEntries(const std::vector<std::pair<std::string, std::vector<u8>>>& entries) {
  const auto le32 = [](std::string& out, u32 v) {
    for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
  };
  size_t at = 8;
  for (const auto& e : entries) at += 1 + e.first.size() + 8;
  std::string out = "QOPK";
  le32(out, u32(entries.size()));
  for (const auto& e : entries) {
    out += char(e.first.size());
    out += e.first;
    le32(out, u32(at));
    le32(out, u32(e.second.size()));
    at += e.second.size();
  }
  for (const auto& e : entries) out.append(e.second.begin(), e.second.end());
  return std::vector<u8>(out.begin(), out.end());
}

}  // namespace

// A game's pack rewritten by a build script while the game runs: the script and sound it
// then asks for fail to load, the log says why, and the game goes on.
TEST_F(EngineTest, AssetsOfAPackCutShortUnderTheGameFailWithTheReason) {
  const std::string folder = mRoot + "packed/";
  WriteFile(folder + "Game.bin", {});
  const std::string script = "answer = 6 * 7\n";
  const std::string pack = folder + "assets/game.qop";
  WriteFile(pack, PackOfEntries({{"scripts/answer.lua", std::vector<u8>(script.begin(), script.end())},
                                 {"sounds/tone.ogg", EncodeOgg(mTone, 44100, 2)}}));
  NewPlatform(folder);
  SetLogFile((mRoot + "log").c_str());
  ASSERT_EQ(truncate(pack.c_str(), 0), 0);

  TAssetMap assets;
  assets.SetAutoLoad(true);
  EXPECT_FALSE(AssetCast<TScriptCode>(assets.GetScriptCode("scripts/answer")));
  EXPECT_FALSE(AssetToSound(assets.GetSound("sounds/tone").get()));
  std::ifstream log(GetLogPath().CStr());
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  SetLogFile(nullptr);
  const std::string reason = "from flat file: the pack changed on disk (" + pack + ")";
  size_t told = 0;
  for (size_t at = text.find(reason); at != std::string::npos; at = text.find(reason, at + 1)) ++told;
  EXPECT_GE(told, 2u) << "the script and the sound say why\n" << text;
}
