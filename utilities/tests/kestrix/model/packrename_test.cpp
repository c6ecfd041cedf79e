// A build script that writes its pack beside it (data.qop.tmp) and renames it over the
// pack, with F5 pressed at each step: the copy is mounted while it exists (every file with
// ".qop" in its name is a pack), and once it is renamed over the pack and the pack is
// written again in place, F5 draws the pack's textures again from data.qop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "core/particles/t2dparticlerenderer.h"
#include "editor.h"
#include "filetestutil.h"
#include "modelfixture.h"

namespace {

class PackRenameTest : public ::testing::Test {
 protected:

  TTestFolder mFolder{"kestrix_packrename_"};
  TOutputLines mOutput;
  TAnimWindow mPreview{800, 600};
  TTextPage mPage;
  TEditor mEditor{&mPreview, &mPage};
};

TEST_F(PackRenameTest, F5DrawsFromThePackACopyWasRenamedOver) {
  WritePng(mFolder.Dir() / "a.png", 8, 8);
  const std::string pack = BuildPack({{"packed/a.png", Slurp(mFolder.Dir() / "a.png")}});
  const std::string path = mFolder.Path("data.qop");
  WriteBytes(path, pack);
  Spill(mFolder.Dir() / "layer.lua",
        "SetTexture('packed/a.png')\nSetNumParticles(8)\npPosition:Init(dLocus)\n"
        "function Update(s) CreateParticles(1) end\n");
  ASSERT_EQ(mEditor.GetLayers().LoadLayer(mFolder.Path("layer.lua"), false), TLayerList::kLoadedEffect);
  ASSERT_TRUE(DrawsATexture(mPreview, 0));
  // F5 while the build script's copy exists mounts it.
  WriteBytes(path + ".tmp", pack);
  mEditor.GetLayers().RerunAll();
  ASSERT_TRUE(DrawsATexture(mPreview, 0));
  // Renamed over the pack, which is then written again in place: cut first, F5 meanwhile.
  ASSERT_EQ(rename((path + ".tmp").c_str(), path.c_str()), 0);
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  mEditor.GetLayers().RerunAll();
  EXPECT_FALSE(DrawsATexture(mPreview, 0));
  WriteBytes(path, pack);
  const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  mOutput.Take();
  mEditor.GetLayers().RerunAll();
  const Lines lines = mOutput.Take();
  EXPECT_TRUE(DrawsATexture(mPreview, 0)) << ::testing::PrintToString(lines);
  EXPECT_EQ(CountLinesWith(lines, "data.qop.tmp"), 0) << ::testing::PrintToString(lines);
  // And it stays drawn.
  mEditor.GetLayers().RerunAll();
  EXPECT_TRUE(DrawsATexture(mPreview, 0));
}

}  // namespace
