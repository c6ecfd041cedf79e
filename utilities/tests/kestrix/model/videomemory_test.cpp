// The layers' textures and the preview's device: textures past what the device can hold
// are refused with their reason and never exhaust it, so the editor never switches its
// display to the low-video-memory configuration nor leaves a settings file behind that
// would blank every later start's preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backbuffer.h"
#include "canvasframe.h"
#include "core/files/asset.h"
#include "core/graphics/codecs/pngcodec.h"
#include "core/script/script.h"
#include "core/window/windowmanager.h"
#include "editor.h"
#include "modelfixture.h"
#include "preview.h"
#include "previewfixture.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 240;

// A plain PNG of one colour, side x side pixels.
void WriteImage(const fs::path& image, int side) {
  const std::vector<u8> pixels(size_t(side) * side * 4, 0x80);
  std::FILE* create = std::fopen(image.c_str(), "wb");  // the engine writes only to files that exist
  ASSERT_NE(create, nullptr);
  std::fclose(create);
  ASSERT_TRUE(WritePngImage(("::" + image.string()).c_str(), 0, side, side, side * 4, pixels.data()));
}

// One start of the editor's engine, its common data folder the test's own: the display on
// the canvas, the preview on the modal stack and the editor over it.
struct TEditorStart {
  explicit TEditorStart(const fs::path& common)
      : platform([&] {
          TPlatformData* data = CreatePlatformData(nullptr, nullptr, "--multiple", 1, true);
          data->mCommonDataFolder = common.c_str();
          return data;
        }()) {
    OpenCanvasDisplay(platform, kWidth, kHeight);
    preview = CreateAnimWindow(*platform.GetWindowManager(), kWidth, kHeight);
    editor = std::make_unique<TEditor>(preview, &page);
  }
  ~TEditorStart() { editor.reset(); }

  // Whether the first layer's particles reach the device: the middle of the screen, where
  // they are made, changes between a frame before the layer's first step and one after.
  bool DrawsParticles() {
    preview->SetShowMarkers(false);
    // The first frame tells the effect where its sprite is.
    const u32 before = MiddleAfterAFrame();
    preview->GetSystem(0)->GetSystem().Update(12);
    return preview->GetSystem(0)->GetSystem().GetParticleCount() > 0 && MiddleAfterAFrame() != before;
  }
  // The layers whose texture was refused for want of video memory.
  int RefusedForVideoMemory() const {
    int refused = 0;
    for (int i = 0; i < editor->GetLayers().GetCount(); ++i)
      for (const TStr& note : preview->GetSystem(i)->GetSystem().GetTextureNotes())
        if (std::string(note.CStr()).find("not enough video memory") != std::string::npos) {
          ++refused;
          break;
        }
    return refused;
  }
  // 0x00RRGGBB of the screen's middle after a frame; 0xDEAD without one.
  u32 MiddleAfterAFrame() {
    if (!RenderCanvasFrame(*platform.GetWindowManager(), kWidth, kHeight, 0, 0)) return 0xDEADu;
    TBackBufferView back;
    return back.IsLocked() ? back.Row(kHeight / 2)[kWidth / 2] & 0xFFFFFFu : 0xDEADu;
  }

  TPlatform platform;
  TAnimWindow* preview = nullptr;
  TTextPage page;
  std::unique_ptr<TEditor> editor;
};

class VideoMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { mDir = MakeTestFolder(); }
  void TearDown() override { fs::remove_all(mDir); }

  // A start of the editor in the test's folder: its preview draws an effect's particles.
  void ExpectAStartDraws() {
    TEditorStart start(mDir);
    const std::string still = (mDir / "still.lua").string();
    Spill(still, kStill);
    ASSERT_EQ(start.editor->GetLayers().LoadLayer(still, false), TLayerList::kLoadedEffect);
    EXPECT_EQ(start.preview->GetErrorText(), "No Error");
    EXPECT_TRUE(start.DrawsParticles());
  }

  fs::path mDir;
  TOutputLines mOutput;
};

// 64 layers, each with a 1024-pixel texture of its own: together the whole of the
// device's video memory. The ones past what it can hold are refused and said so; the
// display stays as it was, no settings file is written, and a later start's preview draws.
TEST_F(VideoMemoryTest, LayersTexturesPastTheDevicesVideoMemoryAreRefusedAndALaterStartDraws) {
  constexpr int kLayers = 64;
  WriteImage(mDir / "image0.png", 1024);
  for (int i = 1; i < kLayers; ++i) fs::copy_file(mDir / "image0.png", mDir / ("image" + std::to_string(i) + ".png"));
  {
    TEditorStart start(mDir);
    for (int i = 0; i < kLayers; ++i) {
      const std::string layer = (mDir / ("layer" + std::to_string(i) + ".lua")).string();
      Spill(layer, std::string(kStill) + "SetTexture('image" + std::to_string(i) + ".png')\n");
      ASSERT_EQ(start.editor->GetLayers().LoadLayer(layer, false), TLayerList::kLoadedEffect) << layer;
    }
    const Lines& lines = mOutput.Get();
    const auto said = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("Texture not loaded: image") == 0 && line.find(": not enough video memory for") != std::string::npos;
    });
    const int refused = start.RefusedForVideoMemory();
    EXPECT_EQ(said, refused) << ::testing::PrintToString(lines);
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, kLayers / 4) << "most fit";
    EXPECT_TRUE(start.DrawsParticles()) << "the display stays as it was";

    // The first layer closed gives its texture's memory back: one more fits.
    start.editor->GetLayers().DeleteLayer(0);
    start.editor->GetLayers().RerunAll();
    EXPECT_EQ(start.RefusedForVideoMemory(), refused - 1);
  }
  EXPECT_FALSE(fs::exists(mDir / "display.xml"));

  ExpectAStartDraws();
}

// A settings file that asks for the low-video-memory configuration (16-bit full screen,
// as a game that ran out of video memory beside the editor's program leaves it): the
// editor's display is its canvas, which never goes full screen, so the preview draws.
TEST_F(VideoMemoryTest, ALowVideoMemorySettingLeftBesideTheProgramLeavesThePreviewDrawing) {
  Spill(mDir / "display.xml", "<Settings LowMemoryVideo=\"1\"/>");
  ExpectAStartDraws();
}

// A script making a new option text of one file at every call: each is a texture of its
// own, decoded and dropped again, and the registry of live textures keeps no trace of
// those gone, so it holds about what is alive however many names were made.
TEST_F(VideoMemoryTest, OptionTextsMadeWithoutEndLeaveNoTraceOnceTheirTexturesAreGone) {
  WriteImage(mDir / "small.png", 8);
  TEditorStart start(mDir);
  const std::string layer = (mDir / "names.lua").string();
  Spill(layer, std::string(kStill) + "for n = 1, 600 do SetTexture('small.png?' .. n) end\ngDone = 1\n");
  ASSERT_EQ(start.editor->GetLayers().LoadLayer(layer, false), TLayerList::kLoadedEffect);
  EXPECT_EQ(start.preview->GetErrorText(), "No Error");
  EXPECT_EQ(start.preview->GetSystem(0)->GetSystem().GetScript()->GetNumber("gDone"), 1);
  EXPECT_LT(GetAssetManager()->GetCount(), 300);
}

}  // namespace
