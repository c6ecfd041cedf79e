// A game's pack cut short by another program while the game reads its entries: every
// reader that reads to the end fails with the reason, none takes the cut for the end of
// its data, and nothing read from the cut pack is kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "../files/filetestutil.h"
#include "../sound/oggfixture.h"
#include "core/files/asset.h"
#include "core/files/filemap.h"
#include "core/files/tfile.h"
#include "core/files/tgetchar.h"
#include "core/files/txmlnode.h"
#include "core/script/scriptcode.h"
#include "lua/lib/lauxlib.h"
#include "lua/lib/lualib.h"
#include "win/sound/oggdatasource.h"
#include "win/sound/sounddatasource.h"

namespace {

// 16-byte statements, so the loader's first read of a 512-byte buffer ends on a whole
// statement: what was read before the cut compiles, and would run if taken for the chunk.
std::string CountingScript(int statements) {
  std::string text = "n = 0          \n";
  for (int i = 1; i < statements; ++i) text += "n = n + 1      \n";
  return text;
}
constexpr int kStatements = 4096;

class PackCutTest : public TFileTest {
 protected:
  void SetUp() override {
    TFileTest::SetUp();
    mPack = Path("assets/game.qop");
    WriteWhole();
  }
  void WriteWhole() {
    WriteBytes(mPack, BuildPack({{"script.lua", CountingScript(kStatements)},
                                 {"tone.ogg", ToneOgg()},
                                 {"level.xml", "<level><room name=\"hall\"/></level>" + std::string(64 * 1024, ' ')}}));
    MountFolder(Path("assets").c_str(), ".");
  }
  void Cut() const { ASSERT_EQ(truncate(mPack.c_str(), 0), 0); }
  std::string Reason() const { return "the pack changed on disk (" + mPack + ")"; }
  static std::string ToneOgg() {
    // A minute: far more than the decoder reads ahead as it opens a file.
    static const std::vector<uint8_t> ogg = EncodeOgg(MakeTone(60.0, 44100, 2), 44100, 2);
    return std::string(ogg.begin(), ogg.end());
  }
  std::string mPack;
};

// The engine's own file source, the pack cut after the first read of a chunk: the cut
// falls between two reads of the loader on every run.
const luaL_FileSource* gEngineSource = nullptr;
std::string gPackToCut;
int gReads = 0;
int ReadThenCut(void* f, unsigned char* buffer, int size) {
  const int got = gEngineSource->read(f, buffer, size);
  if (++gReads == 1 && truncate(gPackToCut.c_str(), 0) != 0) ADD_FAILURE() << "cannot cut " << gPackToCut;
  return got;
}

class TCutBetweenReads {
 public:
  explicit TCutBetweenReads(const std::string& pack) {
    gEngineSource = luaL_getfilesource();
    mSource = *gEngineSource;
    mSource.read = ReadThenCut;
    gPackToCut = pack;
    gReads = 0;
    luaL_setfilesource(&mSource);
  }
  ~TCutBetweenReads() { luaL_setfilesource(nullptr); }

 private:
  luaL_FileSource mSource;
};

// Runs a chunk in a fresh state: its results joined by " | ", or its error.
std::string RunLua(const std::string& chunk) {
  lua_State* L = lua_open();
  luaopen_base(L);
  std::string out;
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "test") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    out = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  } else {
    for (int i = 1; i <= lua_gettop(L); ++i) {
      if (i > 1) out += " | ";
      const char* text = lua_tostring(L, i);
      out += text ? text : lua_typename(L, lua_type(L, i));
    }
  }
  lua_close(L);
  return out;
}

struct TScriptLoader {
  const char* name;
  const char* chunk;   // leaves n as it found it when the load failed
  const char* failed;  // what the chunk gives then, before the reason
};
const TScriptLoader kLoaders[] = {
    {"loadfile", "local f, m = loadfile('script.lua') return tostring(f), tostring(n), m",
     "nil | nil | cannot read script.lua: "},
    {"dofile", "local ok, m = pcall(dofile, 'script.lua') return tostring(ok), tostring(n), m",
     "false | nil | cannot read script.lua: "},
    {"require",
     "LUA_PATH = '?.lua' local ok, m = pcall(require, 'script') "
     "return tostring(ok), tostring(n), tostring(_LOADED.script), m",
     "false | nil | nil | error loading package `script' (cannot read script.lua: "},
};

TEST_F(PackCutTest, AScriptLoaderFailsWithTheReasonWhetherTheCutMeetsTheOpenOrARead) {
  for (const bool atOpen : {true, false})
    for (const TScriptLoader& loader : kLoaders) {
      const std::string what = std::string(loader.name) + (atOpen ? ", cut before the open" : ", cut between reads");
      WriteWhole();
      ASSERT_EQ(RunLua(std::string("return (loadfile('script.lua')) and 'found'")), "found") << what;
      std::string got;
      if (atOpen) {
        Cut();
        got = RunLua(loader.chunk);
      } else {
        TCutBetweenReads cut(mPack);
        got = RunLua(loader.chunk);
        EXPECT_GE(gReads, 2) << what << ": the loader read on after the cut";
      }
      std::string want = std::string(loader.failed) + Reason();
      if (std::string(loader.name) == "require") want += ")";
      EXPECT_EQ(got, want) << what;
    }
}

// The engine's compiled-script cache keeps nothing of a compile its pack failed under: the
// next ask, once the pack is whole and mounted again, compiles the whole script.
TEST_F(PackCutTest, AScriptCompiledAsItsPackIsCutIsNotCached) {
  TAssetManager assets;
  SetAssetManager(&assets);
  TStr error;
  std::shared_ptr<TScriptCode> first;  // held, as a game holds what it asked for
  {
    TCutBetweenReads cut(mPack);
    first = TScriptCode::Get("script.lua", TStr(), &error);
  }
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(std::string(error.CStr()), "cannot read script.lua: " + Reason());
  WriteWhole();
  std::shared_ptr<TScriptCode> code = TScriptCode::Get("script.lua", TStr(), &error);
  ASSERT_NE(code, nullptr) << error.CStr();
  lua_State* L = lua_open();
  ASSERT_EQ(luaL_loadbuffer(L, code->GetBytes(), code->GetSize(), "script"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  lua_getglobal(L, "n");
  EXPECT_EQ(lua_tonumber(L, -1), kStatements - 1) << "every statement ran";
  lua_close(L);
  SetAssetManager(nullptr);
}

// A streamed sound reads its file while it plays: one cut under it stops it as failed,
// never as a sound that ended early, and says why.
TEST_F(PackCutTest, AStreamedSoundWhosePackIsCutFailsWithTheReason) {
  RegisterOggDataSource();
  std::shared_ptr<TSoundDataSource> sound = TSoundDataSource::Create("tone.ogg", true);
  ASSERT_NE(sound, nullptr);
  std::vector<u8> pcm(size_t(sound->GetByteLength()));
  const u32 first = sound->Read(pcm.data(), 0, 4096);
  ASSERT_EQ(first, 4096u);
  EXPECT_EQ(sound->GetFailure(), "");
  Cut();
  const u32 rest = sound->Read(pcm.data() + first, first, u32(pcm.size()) - first);
  EXPECT_LT(rest, u32(pcm.size()) - first);
  EXPECT_EQ(sound->GetFailure(), Reason());
  EXPECT_NE(LogText().find("Sound tone.ogg stopped before its end: " + Reason()), std::string::npos) << LogText();
  // Loaded whole, a sound of the cut pack is refused at once, with the reason in the log.
  EXPECT_EQ(TSoundDataSource::Create("tone.ogg", false), nullptr);
}

// The XML reader's source, read a few bytes, the pack cut, then read on: the end it
// finds is a failure, and a document loaded from the cut pack is refused with the reason.
TEST_F(PackCutTest, AnXmlFileWhosePackIsCutFailsWithTheReason) {
  {
    TGetCharFile source("level.xml");
    ASSERT_NE(source.GetFile(), nullptr);
    std::string head;
    for (int i = 0; i < 7; ++i) head += char(source.GetChar());
    EXPECT_EQ(head, "<level>");
    Cut();
    while (source.GetChar() != -1) {
    }
    ASSERT_NE(FileFailure(source.GetFile()), nullptr);
    EXPECT_EQ(std::string(FileFailure(source.GetFile())), Reason());
  }
  TXmlNode root;
  EXPECT_FALSE(root.LoadFile("level.xml"));
  EXPECT_NE(LogText().find("XML: level.xml cannot be read: " + Reason()), std::string::npos) << LogText();
}

}  // namespace
