// F5 after a picture a layer draws changed on disk: a picture edited and saved beside the
// layer, or the pack that holds it rebuilt, is drawn anew; the pictures that did not change
// are not read again; a picture deleted is said missing as at a start, not drawn as it was.
// Every other remount the editor makes (an open from a folder already mounted, the Image
// Selector) does the same, and so does a file added where a texture's name was looked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/files/filemap.h"
#include "core/graphics/codecs/imagedecode_test_config.h"
#include "core/graphics/codecs/jpegcodec.h"
#include "core/graphics/texturedecoder.h"
#include "core/particles/t2dparticlerenderer.h"
#include "editor.h"
#include "filetestutil.h"
#include "fxsprite.h"
#include "imageselection.h"
#include "modelfixture.h"
#include "previewfixture.h"

namespace {

namespace fs = std::filesystem;

constexpr u32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

// Large white particles of the picture, made at once at the screen's middle.
std::string PictureEffect(const std::string& picture) {
  return "SetTexture('" + picture +
         "')\nSetNumParticles(4)\npPosition:Init(dLocus)\npScale:Init(Value(20))\n"
         "pColor:Init(Color(1, 1, 1, 1))\nfunction Update(s) CreateParticles(4) end\n";
}

// The bytes of a side x side PNG of one colour (0xAARRGGBB), through the engine's writer.
std::string SolidPng(const fs::path& scratch, u32 argb, i32 side = 8) {
  const std::vector<u32> pixels(size_t(side) * side, argb);
  Spill(scratch, "");  // the engine writes only to files that exist
  EXPECT_TRUE(WritePngImage(("::" + scratch.string()).c_str(), 0, side, side, side * 4,
                            reinterpret_cast<const u8*>(pixels.data())));
  const std::string bytes = Slurp(scratch);
  fs::remove(scratch);
  return bytes;
}

class TextureRefreshTest : public PreviewOnCanvasTest {
 protected:
  void SetUp() override {
    PreviewOnCanvasTest::SetUp();
    // The name space starts empty, as the editor's does.
    ClearFileMap();
    mPreview->SetShowMarkers(false);
    mEditor = std::make_unique<TEditor>(mPreview, &mPage);
    mRedPng = SolidPng(mFolder.Dir() / "scratch.png", kRed);
    mBluePng = SolidPng(mFolder.Dir() / "scratch.png", kBlue);
  }
  void TearDown() override {
    mEditor.reset();
    ClearFileMap();
  }
  TLayerList& Layers() { return mEditor->GetLayers(); }
  void OpenLayer(const std::string& file, const std::string& picture) {
    Spill(mFolder.Dir() / file, PictureEffect(picture));
    ASSERT_EQ(Layers().LoadLayer(mFolder.Path(file), false), TLayerList::kLoadedEffect) << file;
  }
  // 0x00RRGGBB at the screen's middle once every layer made its particles; the first
  // frame tells the effects where their sprites are.
  u32 Middle() {
    EXPECT_TRUE(RenderCanvasFrame(*mWindows, mWidth, mHeight, 0, 0));
    for (int i = 0; i < Layers().GetCount(); ++i) mPreview->GetSystem(i)->GetSystem().Update(12);
    EXPECT_TRUE(RenderCanvasFrame(*mWindows, mWidth, mHeight, 0, 0));
    return Pixel(mWidth / 2, mHeight / 2);
  }
  static bool IsRed(u32 pixel) { return (pixel >> 16 & 0xFF) > (pixel & 0xFF) + 0x40; }
  static bool IsBlue(u32 pixel) { return (pixel & 0xFF) > (pixel >> 16 & 0xFF) + 0x40; }
  TTextureRef DrawnTexture(int index) {
    return static_cast<T2dParticleRenderer*>(mPreview->GetSystem(index)->GetSystem().GetRenderer())->GetTexture();
  }
  bool DrawsTexture(int index) { return DrawnTexture(index) != nullptr; }
  // The texture of the last effect a layer placed.
  TTextureRef PlacedTexture(int index) {
    const auto& children = mPreview->GetSystem(index)->GetChildren();
    if (children.empty()) return nullptr;
    auto* placed = static_cast<TFxSprite*>(children.back().get());
    return static_cast<T2dParticleRenderer*>(placed->GetSystem().GetRenderer())->GetTexture();
  }
  // 0xAARRGGBB of a texture's first texel; 0 for none.
  static u32 Texel(const TTextureRef& texture) {
    void* pixels = nullptr;
    i32 pitch = 0;
    if (!texture || !texture->Lock(&pixels, &pitch)) return 0;
    const u32 texel = *static_cast<const u32*>(pixels);
    texture->Unlock();
    return texel;
  }
  // A build script's or an image editor's safe save: written beside, renamed over.
  void RenameOver(const std::string& path, const std::string& bytes) {
    WriteBytes(path + ".new", bytes);
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
  }
  // Written in place, at a later time (a file system's clock may not have moved since
  // the first write).
  void WriteInPlace(const std::string& path, const std::string& bytes) {
    WriteBytes(path, bytes);
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  TTestFolder mFolder{"kestrix_texturerefresh_"};
  TOutputLines mOutput;
  TTextPage mPage;
  std::unique_ptr<TEditor> mEditor;
  std::string mRedPng, mBluePng;
};

// The image editor's two ways to save.
class ImageSaveTest : public TextureRefreshTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ImageSaveTest, AnImageSavedBesideTheLayerIsDrawnAnewAtF5) {
  WriteBytes(mFolder.Path("pic.png"), mRedPng);
  OpenLayer("layer.lua", "pic.png");
  ASSERT_TRUE(IsRed(Middle())) << std::hex << Middle();
  if (GetParam())
    RenameOver(mFolder.Path("pic.png"), mBluePng);
  else
    WriteInPlace(mFolder.Path("pic.png"), mBluePng);
  Layers().RerunAll();
  EXPECT_TRUE(DrawsTexture(0));
  EXPECT_TRUE(IsBlue(Middle())) << std::hex << Middle();
}

INSTANTIATE_TEST_SUITE_P(Saves, ImageSaveTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "RenamedOver" : "WrittenInPlace"; });

TEST_F(TextureRefreshTest, APackRebuiltWithTheImageIsDrawnAnewAtF5) {
  // The editor mounts the packs of an effect's folder as it opens the effect.
  WriteBytes(mFolder.Path("data.qop"), BuildPack({{"packed/pic.png", mRedPng}}));
  OpenLayer("layer.lua", "packed/pic.png");
  ASSERT_TRUE(IsRed(Middle())) << std::hex << Middle();
  RenameOver(mFolder.Path("data.qop"), BuildPack({{"packed/pic.png", mBluePng}}));
  Layers().RerunAll();
  EXPECT_TRUE(DrawsTexture(0)) << ::testing::PrintToString(mOutput.Take());
  EXPECT_TRUE(IsBlue(Middle())) << std::hex << Middle();
}

// Three layers: one picture edited, one beside it and one in a pack left as they were. F5
// decodes the edited picture only; an F5 with nothing changed decodes none.
TEST_F(TextureRefreshTest, F5ReadsOnlyThePicturesThatChanged) {
  WriteBytes(mFolder.Path("edited.png"), mRedPng);
  WriteBytes(mFolder.Path("kept.png"), mRedPng);
  WriteBytes(mFolder.Path("data.qop"), BuildPack({{"packed/kept.png", mRedPng}}));
  OpenLayer("edited.lua", "edited.png");
  OpenLayer("kept.lua", "kept.png");
  OpenLayer("packed.lua", "packed/kept.png");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(DrawsTexture(i)) << i;
  WriteInPlace(mFolder.Path("edited.png"), mBluePng);
  u64 decodes = QoImageDecodeCount();
  Layers().RerunAll();
  EXPECT_EQ(QoImageDecodeCount() - decodes, 1u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(DrawsTexture(i)) << i;
  decodes = QoImageDecodeCount();
  Layers().RerunAll();
  EXPECT_EQ(QoImageDecodeCount() - decodes, 0u);
}

// A slow texture ('?slow': decoded beside the editor's thread, its header read on it) saved
// anew is decoded anew at F5, and the layer takes the new picture.
TEST_F(TextureRefreshTest, ASlowTextureSavedAnewIsDecodedAnewAtF5) {
  const auto settle = [this] {
    WaitForTextureDecodes();
    FinishTextureDecodes();
    mPreview->GetSystem(0)->GetSystem().Update(12);  // the layer takes what was handed over
  };
  WriteBytes(mFolder.Path("pic.png"), mRedPng);
  OpenLayer("slow.lua", "pic.png?slow");
  settle();
  const TTextureRef first = DrawnTexture(0);
  ASSERT_TRUE(first && first->IsSlow());
  ASSERT_EQ(first->GetWidth(), 8);
  RenameOver(mFolder.Path("pic.png"), SolidPng(mFolder.Dir() / "scratch.png", kBlue, 16));
  const u64 decoded = GetTextureDecodesDone();
  Layers().RerunAll();
  settle();
  EXPECT_EQ(GetTextureDecodesDone(), decoded + 1);
  const TTextureRef now = DrawnTexture(0);
  ASSERT_TRUE(now);
  EXPECT_NE(now, first);
  EXPECT_EQ(now->GetWidth(), 16);
}

// Deleted, from beside the layer or from its rebuilt pack: said as a start says it, and not
// drawn.
TEST_F(TextureRefreshTest, APictureDeletedIsSaidMissingAtF5AsAtAStart) {
  WriteBytes(mFolder.Path("pic.png"), mRedPng);
  WriteBytes(mFolder.Path("data.qop"), BuildPack({{"packed/pic.png", mRedPng}}));
  OpenLayer("loose.lua", "pic.png");
  OpenLayer("packed.lua", "packed/pic.png");
  ASSERT_TRUE(DrawsTexture(0) && DrawsTexture(1));
  mOutput.Take();
  ASSERT_EQ(unlink(mFolder.Path("pic.png").c_str()), 0);
  RenameOver(mFolder.Path("data.qop"), BuildPack({{"packed/other.png", mRedPng}}));
  Layers().RerunAll();
  const Lines lines = mOutput.Take();
  for (const char* picture : {"pic.png", "packed/pic.png"}) {
    const std::string said = std::string("Texture not found: ") + picture + " (looked in ";
    const auto saysIt = [&](const std::string& line) { return line.rfind(said, 0) == 0; };
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), saysIt), 1)
        << picture << ": " << ::testing::PrintToString(lines);
  }
  EXPECT_FALSE(DrawsTexture(0));
  EXPECT_FALSE(DrawsTexture(1));
}

// An effect opened from a folder already mounted mounts everything again: an image changed
// since the first layer read it is drawn anew by the second, as F5 would draw it.
TEST_F(TextureRefreshTest, AnEffectOpenedAfterItsImageChangedDrawsTheNewPicture) {
  WriteBytes(mFolder.Path("pic.png"), mRedPng);
  OpenLayer("first.lua", "pic.png");
  ASSERT_TRUE(IsRed(Texel(DrawnTexture(0)))) << std::hex << Texel(DrawnTexture(0));
  RenameOver(mFolder.Path("pic.png"), mBluePng);
  const u64 decodes = QoImageDecodeCount();
  OpenLayer("second.lua", "pic.png");
  EXPECT_TRUE(IsBlue(Texel(DrawnTexture(1)))) << std::hex << Texel(DrawnTexture(1));
  EXPECT_EQ(QoImageDecodeCount() - decodes, 1u);
}

// The effect a layer places lives in a pack a build script rebuilt: a layer opened then
// places the new script.
TEST_F(TextureRefreshTest, AnEffectOpenedAfterThePackOfItsPlacedEffectWasRebuiltPlacesTheNewScript) {
  const auto pack = [this](const std::string& picture) {
    return BuildPack({{"placed/spark.lua", PictureEffect("placed/" + picture)},
                      {"placed/red.png", mRedPng},
                      {"placed/blue.png", mBluePng}});
  };
  // A file naming CreateFx is a container: the layer builds the name.
  const std::string placing = "SetNumParticles(1)\n_G['Create' .. 'Fx']{spec = 'placed/spark.lua'}\n";
  WriteBytes(mFolder.Path("data.qop"), pack("red.png"));
  Spill(mFolder.Dir() / "first.lua", placing);
  ASSERT_EQ(Layers().LoadLayer(mFolder.Path("first.lua"), false), TLayerList::kLoadedEffect);
  ASSERT_TRUE(IsRed(Texel(PlacedTexture(0)))) << std::hex << Texel(PlacedTexture(0));
  RenameOver(mFolder.Path("data.qop"), pack("blue.png"));
  Spill(mFolder.Dir() / "second.lua", placing);
  ASSERT_EQ(Layers().LoadLayer(mFolder.Path("second.lua"), false), TLayerList::kLoadedEffect);
  EXPECT_TRUE(IsBlue(Texel(PlacedTexture(1)))) << std::hex << Texel(PlacedTexture(1));
}

// Opening the Image Selector mounts the game folder again: the layer run after a choice
// draws the picture as it now is.
TEST_F(TextureRefreshTest, TheImageSelectorsMountReadsAnImageThatChanged) {
  WriteBytes(mFolder.Path("pic.png"), mRedPng);
  MountGameRoot(mFolder.Dir().string());
  OpenLayer("layer.lua", "pic.png");
  ASSERT_TRUE(IsRed(Texel(DrawnTexture(0)))) << std::hex << Texel(DrawnTexture(0));
  WriteInPlace(mFolder.Path("pic.png"), mBluePng);
  MountGameRoot(mFolder.Dir().string());
  Layers().RerunSelected(false);
  EXPECT_TRUE(IsBlue(Texel(DrawnTexture(0)))) << std::hex << Texel(DrawnTexture(0));
}

// A texture named without an extension: a file the registry looks for before the one it
// found ("t.jpg" before "t.png"), saved beside it, is drawn at F5 as at a start.
TEST_F(TextureRefreshTest, AJpegSavedBesideThePngOfANameWithoutExtensionIsDrawnAtF5) {
  WriteBytes(mFolder.Path("t.png"), mRedPng);
  OpenLayer("layer.lua", "t");
  ASSERT_TRUE(IsRed(Texel(DrawnTexture(0)))) << std::hex << Texel(DrawnTexture(0));
  const std::vector<u32> blue(64, kBlue);
  Spill(mFolder.Dir() / "t.jpg", "");  // the engine writes only to files that exist
  ASSERT_TRUE(WriteJpegImage(("::" + mFolder.Path("t.jpg")).c_str(), 0.95f, 8, 8, 32,
                             reinterpret_cast<const u8*>(blue.data())));
  Layers().RerunAll();
  EXPECT_TRUE(IsBlue(Texel(DrawnTexture(0)))) << std::hex << Texel(DrawnTexture(0));
}

}  // namespace
