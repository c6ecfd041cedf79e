// F5 in the editor makes the name space a fresh start would make from the same mounts,
// against the disk as it now is: packs deleted hold no name, an asset moved to another
// pack is found there, a patch pack written again wins again, the built-in effect's files
// stay; what it costs grows with the names mounted; a flawed pack is said once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "builtineffect.h"
#include "core/files/filemap.h"
#include "core/files/filemapdata.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"
#include "core/particles/t2dparticlerenderer.h"
#include "editor.h"
#include "filetestutil.h"
#include "modelfixture.h"

namespace {

class PackRemountTest : public ::testing::Test {
 protected:
  // The editor's name space starts empty, as at its start, with the built-in files.
  void SetUp() override {
    ClearFileMap();
    RegisterBuiltInFiles();
    TakeMountNotes();
    WritePng(mFolder.Dir() / "w.png", 8, 8);
    mPicture = Slurp(mFolder.Dir() / "w.png");
  }
  void TearDown() override { ClearFileMap(); }
  // A layer drawing texture, in the test's folder, opened.
  void OpenLayer(const std::string& texture) {
    Spill(mFolder.Dir() / "layer.lua", "SetTexture('" + texture +
                                           "')\nSetNumParticles(8)\npPosition:Init(dLocus)\n"
                                           "function Update(s) CreateParticles(1) end\n");
    ASSERT_EQ(mEditor.GetLayers().LoadLayer(mFolder.Path("layer.lua"), false), TLayerList::kLoadedEffect);
  }
  // A pack written beside its place and renamed over it, as a build script writes it.
  void RenameOver(const std::string& name, const std::vector<TPackEntry>& entries) {
    WriteBytes(mFolder.Path(name + ".building"), BuildPack(entries));
    ASSERT_EQ(rename(mFolder.Path(name + ".building").c_str(), mFolder.Path(name).c_str()), 0);
  }

  TTestFolder mFolder{"kestrix_packremount_"};
  std::string mPicture;
  TOutputLines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
};

// A build's clean step deletes 300 packs beside the layer's pack: F5 reads the directory of
// the pack still there, once, and none of the packs gone, and still draws the texture.
TEST_F(PackRemountTest, F5AfterAFolderOfPacksIsDeletedReadsOnlyThePacksStillThere) {
  WriteBytes(mFolder.Path("data.qop"), BuildPack({{"packed/w.png", mPicture}, {"other.txt", "O"}}));
  for (int i = 0; i < 300; ++i)
    WriteBytes(mFolder.Path("part" + std::to_string(100 + i) + ".qop"), BuildPack({{"part" + std::to_string(i), "P"}}));
  const u64 atOpen = PackDirectoryEntriesReadOnThisThread();
  OpenLayer("packed/w.png");
  ASSERT_EQ(PackDirectoryEntriesReadOnThisThread() - atOpen, 302u);
  ASSERT_TRUE(DrawsATexture(mPreview, 0));
  ASSERT_TRUE(FileExists("part7"));
  for (int i = 0; i < 300; ++i) ASSERT_EQ(unlink(mFolder.Path("part" + std::to_string(100 + i) + ".qop").c_str()), 0);
  const u64 before = PackDirectoryEntriesReadOnThisThread(), mappings = PackMappingsOnThisThread();
  mEditor.GetLayers().RerunAll();
  EXPECT_EQ(PackDirectoryEntriesReadOnThisThread() - before, 2u) << "data.qop's directory, once";
  EXPECT_EQ(PackMappingsOnThisThread(), mappings) << "nothing mapped anew";
  EXPECT_FALSE(FileExists("part7"));
  EXPECT_TRUE(DrawsATexture(mPreview, 0));
}

// An asset moved from a.qop to b.qop by two rebuilds, each written beside and renamed over,
// b.qop first, with an open between: F5 finds it in b.qop, as a restart would.
TEST_F(PackRemountTest, F5FindsAnAssetMovedToAnotherPackByTwoRebuilds) {
  WriteBytes(mFolder.Path("a.qop"), BuildPack({{"w.png", mPicture}, {"a.txt", "A"}}));
  WriteBytes(mFolder.Path("b.qop"), BuildPack({{"b.txt", "B"}}));
  OpenLayer("w.png");
  ASSERT_TRUE(DrawsATexture(mPreview, 0));
  RenameOver("b.qop", {{"b.txt", "B"}, {"w.png", mPicture}});
  EXPECT_TRUE(FileExists("w.png"));
  RenameOver("a.qop", {{"a.txt", "A"}});
  EXPECT_EQ(ReadEntry("w.png"), mPicture) << "read as mounted until F5";
  mOutput.Take();
  mEditor.GetLayers().RerunAll();
  const Lines lines = mOutput.Take();
  EXPECT_EQ(std::string(GetFileSource("w.png").CStr()), "::" + mFolder.Path("b.qop"));
  EXPECT_EQ(CountLinesWith(lines, "Texture not found"), 0) << ::testing::PrintToString(lines);
  EXPECT_TRUE(DrawsATexture(mPreview, 0));
}

// A patch pack that overrides the layer's pack, deleted and written again (rm, then a
// rebuild) with an open between: after F5 its names read the new patch.
TEST_F(PackRemountTest, F5ReadsAPatchPackDeletedAndWrittenAgain) {
  WriteBytes(mFolder.Path("base.qop"), BuildPack({{"w.png", mPicture}, {"x.txt", "BASE"}}));
  WriteBytes(mFolder.Path("zpatch.qop"), BuildPack({{"x.txt", "PATCH 1"}}));
  OpenLayer("w.png");
  ASSERT_EQ(ReadEntry("x.txt"), "PATCH 1");
  ASSERT_EQ(unlink(mFolder.Path("zpatch.qop").c_str()), 0);
  EXPECT_EQ(ReadEntry("x.txt"), "PATCH 1") << "read as mounted until F5";
  WriteBytes(mFolder.Path("zpatch.qop"), BuildPack({{"x.txt", "PATCH 2"}}));
  mEditor.GetLayers().RerunAll();
  EXPECT_EQ(ReadEntry("x.txt"), "PATCH 2");
  EXPECT_EQ(std::string(GetFileSource("x.txt").CStr()), "::" + mFolder.Path("zpatch.qop"));
  // The built-in effect's files are no game's and no folder's: F5 keeps them.
  EXPECT_TRUE(FileExists(kTestEffectName));
  EXPECT_TRUE(FileExists(kTestTextureName));
  EXPECT_TRUE(DrawsATexture(mPreview, 0));
}

// A pack whose directory is flawed is said once in the Output pane, when its layer opens;
// F5 does not say it again while the file is unchanged, and says a new version's once.
TEST_F(PackRemountTest, AFlawedPackIsSaidOnceAVersionInTheOutputPane) {
  const std::string pack = mFolder.Path("data.qop");
  WriteBytes(pack, BuildPack({{"w.png", mPicture}, {"", "nameless"}}));
  OpenLayer("w.png");
  const std::string said = "Pack " + pack + ": entry 1 has no name";
  EXPECT_EQ(CountLinesWith(mOutput.Take(), said), 1);
  for (int run = 0; run < 2; ++run) {
    mEditor.GetLayers().RerunAll();
    EXPECT_EQ(CountLinesWith(mOutput.Take(), said), 0) << run;
    EXPECT_TRUE(DrawsATexture(mPreview, 0)) << run << ": the rest of the pack is mounted";
  }
  MoveRebuildTime(pack, 10);
  mEditor.GetLayers().RerunAll();
  EXPECT_EQ(CountLinesWith(mOutput.Take(), said), 1);
}

}  // namespace
