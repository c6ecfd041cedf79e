// A texture an effect names that cannot be found: one output line naming it and the
// folders searched, the first time only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/clock.h"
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

// Every texture refused is said, with its reason, once for each layer and name, on every
// road that runs the layer's script: its open, its Update, F5 and Move Layer (which reloads
// the layer from its file). Two names refused in one run are both said; the ticks and
// runs after them say nothing more.
TEST(TextureNotice, EveryRefusedTextureIsSaidOnceALayerOnEveryRoad) {
  struct Reason {
    const char* name;
    const char* said;  // what the line says after the name
    std::function<void(const fs::path&)> make;
  };
  const Reason kReasons[] = {
      {"too large", ": too large for a plain texture", [](const fs::path& file) { WritePng(file, 1100, 100); }},
      {"not found", " (looked in", [](const fs::path&) {}},
      {"not an image", ": ", [](const fs::path& file) { Spill(file, "plain words, not pixels\n"); }},
  };
  enum TRoad { kLoad, kUpdate, kRerun, kMove };
  const std::pair<TRoad, const char*> kRoads[] = {{kLoad, "load"}, {kUpdate, "Update"}, {kRerun, "F5"}, {kMove, "Move Layer"}};
  for (const Reason& reason : kReasons) {
    for (const auto& [road, roadName] : kRoads) {
      const std::string label = std::string(reason.name) + " on " + roadName;
      TextureFolders folders;
      for (const char* image : {"one.png", "two.png"}) reason.make(folders.mDir / "game" / image);
      MountFolder(folders.Path("game").c_str(), ".");  // the files made since it was mounted
      const std::string asks = "SetTexture('one.png')\nSetTexture('two.png')\n";
      const std::string atLoad = std::string(kTexturedEffect) + (road == kLoad ? asks : "");
      const std::string inUpdate =
          "SetNumParticles(4)\nfunction Update(s)\n" + asks + "CreateParticles(1)\nend\n";
      TAnimWindow preview(800, 600);
      TTextPage page;
      TEditor editor(&preview, &page);
      TLayerList& layers = editor.GetLayers();
      Spill(folders.mDir / "fx.lua", road == kUpdate ? inUpdate : atLoad);
      Spill(folders.mDir / "other.lua", kTexturedEffect);
      ASSERT_EQ(layers.LoadLayer(folders.Path("fx.lua"), false), TLayerList::kLoadedEffect) << label;
      ASSERT_EQ(layers.LoadLayer(folders.Path("other.lua"), false), TLayerList::kLoadedEffect) << label;
      TClock clock;
      TFxSpriteAnimTask task(&clock);
      const auto tick = [&] {
        for (const TSpriteRef& layer : preview.GetRoot()->GetChildren()) task.Add(std::static_pointer_cast<TFxSprite>(layer));
        clock.SetTime(clock.GetTime() + 12);
        task.Animate();
      };
      if (road == kRerun) {
        layers.Get(0).text = atLoad + asks;
        layers.RerunAll();
      } else if (road == kMove) {
        Spill(folders.mDir / "fx.lua", atLoad + asks);
        layers.MoveLayer(0, 1);
      }
      for (int i = 0; i < 4; ++i) tick();
      layers.RerunAll();
      tick();
      const Lines output = folders.TakeOutput();
      for (const char* image : {"one.png", "two.png"}) {
        const std::string start = std::string(reason.name == std::string("not found") ? "Texture not found: "
                                                                                        : "Texture not loaded: ") +
                                  image + reason.said;
        EXPECT_EQ(std::count_if(output.begin(), output.end(),
                                [&](const std::string& line) { return line.rfind(start, 0) == 0; }),
                  1)
            << label << ": " << image << "\n" << ::testing::PrintToString(output);
      }
    }
  }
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
