// A texture an effect names that cannot be found: one output line naming it and the
// folders searched, the first time only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/filemap.h"
#include "editor.h"
#include "modelfixture.h"
#include "previewfixture.h"

namespace {

namespace fs = std::filesystem;

const char kTexturedEffect[] = "SetNumParticles(4)\npPosition:Init(dLocus)\nfunction Update(s) CreateParticles(1) end\n";

// A folder of effects beside a game folder mounted as the name space's top, and the
// output lines kept.
class TextureFolders {
 public:
  TextureFolders() {
    fs::create_directories(mFolder.Dir() / "game");
    MountFolder(Path("game").c_str(), ".");
  }
  ~TextureFolders() { ClearFileMap(); }
  std::string Path(const std::string& name) const { return mFolder.Path(name); }
  Lines TakeOutput() { return mOutput.Take(); }
  static bool IsNotice(const std::string& line) { return line.rfind("Texture not found", 0) == 0; }

  TTestFolder mFolder;
  const fs::path& mDir = mFolder.Dir();
  TOutputLines mOutput;
};

TEST(TextureNotice, AMissingTextureIsSaidOnceWithTheFoldersSearched) {
  TextureFolders folders;
  TAnimWindow preview(800, 600);
  TTextPage page;
  TEditor editor(&preview, &page);
  Spill(folders.mDir / "a.lua", std::string("SetTexture(\"nosuch\")\n") + kTexturedEffect);
  Spill(folders.mDir / "b.lua", std::string("SetTexture(\"other\")\n") + kTexturedEffect);
  ASSERT_EQ(editor.GetLayers().LoadLayer(folders.Path("a.lua"), false), TLayerList::kLoadedEffect);
  const std::string said =
      "Texture not found: nosuch (looked in " + folders.Path("game") + ", " + folders.mDir.string() + "/)";
  Lines output = folders.TakeOutput();
  EXPECT_EQ(std::count(output.begin(), output.end(), said), 1) << (output.empty() ? "" : output[0]);
  // Re-runs, as a slider drag makes them, and the ticks between them say nothing new.
  for (int run = 0; run < 3; ++run) {
    editor.GetLayers().RerunAll();
    for (int tick = 0; tick < 5; ++tick) preview.GetSystem(0)->GetSystem().Update(12);
  }
  output = folders.TakeOutput();
  EXPECT_EQ(std::count_if(output.begin(), output.end(), TextureFolders::IsNotice), 0);
  // Another texture is said in its turn.
  ASSERT_EQ(editor.GetLayers().LoadLayer(folders.Path("b.lua"), false), TLayerList::kLoadedEffect);
  output = folders.TakeOutput();
  ASSERT_EQ(std::count_if(output.begin(), output.end(), TextureFolders::IsNotice), 1);
  EXPECT_EQ(*std::find_if(output.begin(), output.end(), TextureFolders::IsNotice),
            "Texture not found: other (looked in " + folders.Path("game") + ", " + folders.mDir.string() + "/)");
}

// With the engine running, as in the editor, a texture that is there loads and is not said.
class TextureNoticeOnCanvasTest : public PreviewOnCanvasTest {};

TEST_F(TextureNoticeOnCanvasTest, ATextureThatIsFoundIsNotSaid) {
  TextureFolders folders;
  fs::copy_file(fs::path(KESTRIX_TEMPLATE_DIR) / "softdot.png", folders.mDir / "game" / "softdot.png");
  MountFolder(folders.Path("game").c_str(), ".");
  Spill(folders.mDir / "c.lua", std::string("SetTexture(\"softdot\")\n") + kTexturedEffect);
  TTextPage page;
  TEditor editor(mPreview, &page);
  EXPECT_EQ(editor.GetLayers().LoadLayer(folders.Path("c.lua"), false), TLayerList::kLoadedEffect);
  const Lines output = folders.TakeOutput();
  EXPECT_EQ(std::count_if(output.begin(), output.end(), TextureFolders::IsNotice), 0) << output.back();
}

}  // namespace
