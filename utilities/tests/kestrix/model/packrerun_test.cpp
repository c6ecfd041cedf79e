// Layers whose textures live in a pack a build script rebuilds: F5 while the pack is cut
// says so once; once the pack is whole again, F5 draws every texture again with no other
// step.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "core/base/clock.h"
#include "core/files/filemap.h"
#include "core/files/filemapdata.h"
#include "core/particles/t2dparticlerenderer.h"
#include "editor.h"
#include "filetestutil.h"
#include "modelfixture.h"

namespace {

std::string PackTextureEffect(const std::string& texture) {
  return "SetTexture('" + texture +
         "')\nSetNumParticles(8)\npPosition:Init(dLocus)\n"
         "function Update(s) CreateParticles(1) end\n";
}

class PackRerunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartNameSpace();
    MakePictures();
    OpenLayers(mPackBytes);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(DrawsATexture(mPreview, i)) << i;
    mOutput.Take();
  }
  // The process's name space holds the names of packs earlier tests mounted, the pictures
  // of this test's pack among them: it starts empty, as the editor's does.
  static void StartNameSpace() { ClearFileMap(); }
  // The pictures a.png and b.png beside the layers, and the pack of both.
  void MakePictures() {
    WritePng(mFolder.Dir() / "a.png", 8, 8);
    WritePng(mFolder.Dir() / "b.png", 16, 16);
    mPackBytes =
        BuildPack({{"packed/a.png", Slurp(mFolder.Dir() / "a.png")}, {"packed/b.png", Slurp(mFolder.Dir() / "b.png")}});
  }
  // Opens two layers of the pack's pictures and one of its own, the pack holding
  // packAtOpen meanwhile.
  void OpenLayers(const std::string& packAtOpen) {
    // The editor mounts the packs of an effect's folder as it opens the effect.
    WriteBytes(mFolder.Path("data.qop"), packAtOpen);
    for (const char* name : {"first.lua", "second.lua"}) {
      Spill(mFolder.Dir() / name, PackTextureEffect(std::string("packed/") + (name[0] == 'f' ? "a" : "b") + ".png"));
      ASSERT_EQ(mEditor.GetLayers().LoadLayer(mFolder.Path(name), false), TLayerList::kLoadedEffect) << name;
    }
    // A layer of no pack, which has nothing to say.
    Spill(mFolder.Dir() / "plain.lua", PackTextureEffect("a.png"));
    ASSERT_EQ(mEditor.GetLayers().LoadLayer(mFolder.Path("plain.lua"), false), TLayerList::kLoadedEffect);
  }
  // The pack written whole again, with a later time than before (a file system's clock
  // may not have moved between the two writes).
  void WritePackWhole() {
    WriteBytes(mFolder.Path("data.qop"), mPackBytes);
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, mFolder.Path("data.qop").c_str(), times, 0), 0);
  }
  // The lines of the last command that name the layer's file and the pack's change.
  long SaidFor(const Lines& lines, const std::string& layer) const {
    const std::string reason = "the pack changed on disk (" + mFolder.Path("data.qop") + ")";
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(mFolder.Path(layer)) != std::string::npos && line.find(reason) != std::string::npos;
    });
  }

  TTestFolder mFolder{"kestrix_packrerun_"};
  std::string mPackBytes;
  TOutputLines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
};

// F5 while the build script has cut the pack to nothing reads the folder as a start would:
// the pack holds no name. The Output pane says so once for the pack, and once for each
// layer whose texture is now missing; a second F5 while it is still cut says nothing again.
TEST_F(PackRerunTest, RunningEveryLayerWhileThePackIsCutSaysOnceThatItHoldsNoNames) {
  ASSERT_EQ(truncate(mFolder.Path("data.qop").c_str(), 0), 0);
  const auto naming = [](const Lines& lines, const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  for (int run = 0; run < 2; ++run) {
    mEditor.GetLayers().RerunAll();
    const Lines lines = mOutput.Take();
    const long once = run == 0 ? 1 : 0;
    EXPECT_EQ(naming(lines, mFolder.Path("data.qop") + ": the file is empty: none of its names is mounted"), once)
        << run << ": " << ::testing::PrintToString(lines);
    EXPECT_EQ(naming(lines, "Texture not found: packed/a.png"), once) << run << ": " << ::testing::PrintToString(lines);
    EXPECT_EQ(naming(lines, "Texture not found: packed/b.png"), once) << run << ": " << ::testing::PrintToString(lines);
    EXPECT_EQ(SaidFor(lines, "plain.lua"), 0) << run;
    EXPECT_FALSE(DrawsATexture(mPreview, 0));
    EXPECT_FALSE(DrawsATexture(mPreview, 1));
    EXPECT_TRUE(DrawsATexture(mPreview, 2));
  }
}

TEST_F(PackRerunTest, RunningEveryLayerOnceThePackIsWholeAgainDrawsEveryTexture) {
  ASSERT_EQ(truncate(mFolder.Path("data.qop").c_str(), 0), 0);
  mEditor.GetLayers().RerunAll();
  ASSERT_FALSE(DrawsATexture(mPreview, 0));
  mOutput.Take();
  WritePackWhole();
  mEditor.GetLayers().RerunAll();
  const Lines lines = mOutput.Take();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(DrawsATexture(mPreview, i)) << i << ": " << ::testing::PrintToString(lines);
  EXPECT_EQ(SaidFor(lines, "first.lua") + SaidFor(lines, "second.lua"), 0) << ::testing::PrintToString(lines);
}

// Layers opened while a build script was writing their pack: cut to nothing (not mapped
// at all), or written as far as its first picture (mapped, its directory naming only that
// one). Once the pack is whole, F5 draws every texture with no other step.
class PackCutAtOpenTest : public PackRerunTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    StartNameSpace();
    MakePictures();
  }
  std::string PackAtOpen() const {
    if (std::string(GetParam()) == "empty") return "";
    // Written up to the end of its first picture, b: a's bytes lie outside the pack. The
    // first layer, which F5 runs first, draws a, so no open of a name the pack had maps
    // it anew before.
    const std::string a = Slurp(mFolder.Dir() / "a.png");
    const std::string bFirst = BuildPack({{"packed/b.png", Slurp(mFolder.Dir() / "b.png")}, {"packed/a.png", a}});
    return bFirst.substr(0, bFirst.size() - a.size());
  }
};

TEST_P(PackCutAtOpenTest, RunningEveryLayerOnceThePackIsWholeDrawsEveryTexture) {
  OpenLayers(PackAtOpen());
  ASSERT_FALSE(DrawsATexture(mPreview, 0)) << "a was not in the pack at the open";
  mOutput.Take();
  WritePackWhole();
  mEditor.GetLayers().RerunAll();
  const Lines lines = mOutput.Take();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(DrawsATexture(mPreview, i)) << i << ": " << ::testing::PrintToString(lines);
  // A second F5 maps nothing again.
  const size_t packs = gPackFiles.size();
  mEditor.GetLayers().RerunAll();
  EXPECT_EQ(gPackFiles.size(), packs);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(DrawsATexture(mPreview, i)) << i;
}

INSTANTIATE_TEST_SUITE_P(Cuts, PackCutAtOpenTest, ::testing::Values("empty", "firstPicture"));

}  // namespace
