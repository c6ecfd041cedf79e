// Assets whose files change on disk while they are cached: once the name space is mounted
// again, ForgetChanged drops those whose files changed (the next Get reads them anew, as a
// fresh start would) and keeps the others, asking the disk once a real file and reading
// none. A mount made again does it itself; a name a load looked for and missed counts as
// read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/files/diskfiledata.h"
#include "core/files/filemap.h"
#include "core/files/memoryfile.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"
#include "core/graphics/assetmap.h"
#include "core/graphics/codecs/textureimage.h"
#include "core/graphics/codecs/imagedecode_test_config.h"
#include "core/graphics/model.h"
#include "texturefixture.h"

namespace {

std::string SolidPng(u8 r, u8 g, u8 b) {
  return EncodePng(TTestImage::Solid(4, 4, r, g, b, 255), PNG_COLOR_TYPE_RGB_ALPHA, 8);
}

const std::string kRedPng = SolidPng(255, 0, 0);
const std::string kBluePng = SolidPng(0, 0, 255);

// The modification time moved on: a file system's clock may not have moved between two
// writes a test makes.
void Touch(const std::string& path, int ahead) {
  const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + ahead, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class AssetOriginTest : public TTextureTest {
 protected:
  void SetUp() override {
    TTextureTest::SetUp();
    ASSERT_TRUE(OpenDisplay());
    mkdir(Path("packs").c_str(), 0777);
  }
  void TearDown() override {
    RegisterMemoryFile("block.png", nullptr, 0);
    RegisterMemoryFile("keptblock.png", nullptr, 0);
    TTextureTest::TearDown();
  }
  // 0xRRGGBB of a texture's first texel.
  static u32 Colour(const TTextureRef& texture) { return texture ? TexturePixel(texture, 0, 0) & 0xFFFFFFu : 0xDEADu; }
  // 'r' or 'b' for a texture mostly red or blue (a JPEG's colours are near), '-' for none.
  static char Hue(const TTextureRef& texture) {
    if (!texture) return '-';
    const u32 colour = Colour(texture), red = colour >> 16 & 0xFF, blue = colour & 0xFF;
    return red > blue + 0x40 ? 'r' : blue > red + 0x40 ? 'b' : '?';
  }
  // A pack of one picture, mounted (again) from the test's folder.
  void MountPack(const std::string& file, const std::string& entry, const std::string& png) {
    WriteBytes(Path("packs/" + file), BuildPack({{entry, png}}));
    OpenPackFile(gFileMap, ("::" + Path("packs/" + file)).c_str());
  }
  void RenameOver(const std::string& path, const std::string& bytes) {
    WriteBytes(path + ".new", bytes);
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
  }
};

// Each way a file changes, beside a file, a pack entry and a block that stay as they were.
TEST_F(AssetOriginTest, ATextureWhoseFileChangedIsReadAnewAndTheUnchangedAreKept) {
  std::string block = kRedPng, keptBlock = kRedPng;
  struct TChange {
    const char* what;
    const char* name;     // the texture's name
    std::function<void()> make;  // puts it there, red
    std::function<void()> change;  // makes it blue, or none
    bool gone;
  };
  const auto file = [this] { AddFile("a.png", kRedPng); };
  const TChange changes[] = {
      {"a file written beside and renamed over", "a.png", file,
       [this] { RenameOver(Path("assets/a.png"), kBluePng); }, false},
      {"a file written in place", "a.png", file,
       [this] {
         WriteBytes(Path("assets/a.png"), kBluePng);
         Touch(Path("assets/a.png"), 10);
       },
       false},
      {"a file deleted", "a.png", file, [this] { unlink(Path("assets/a.png").c_str()); },
       true},
      {"a pack rebuilt beside, renamed over and mounted again", "packed/a.png",
       [this] { MountPack("data.qop", "packed/a.png", kRedPng); },
       [this] {
         RenameOver(Path("packs/data.qop"), BuildPack({{"packed/a.png", kBluePng}}));
         OpenPackFile(gFileMap, ("::" + Path("packs/data.qop")).c_str());
       },
       false},
      {"a block registered anew", "block.png",
       [&] { RegisterMemoryFile("block.png", block.data(), u32(block.size())); },
       [] {
         static std::string blue;
         blue = kBluePng;
         RegisterMemoryFile("block.png", blue.data(), u32(blue.size()));
       },
       false},
  };
  for (const TChange& change : changes) {
    SCOPED_TRACE(change.what);
    block = kRedPng;
    change.make();
    // What stays as it was: a file, an entry of a pack not mounted again, a block.
    AddFile("kept.png", kRedPng);
    MountPack("kept.qop", "packed/kept.png", kRedPng);
    RegisterMemoryFile("keptblock.png", keptBlock.data(), u32(keptBlock.size()));
    const char* const kept[] = {"kept.png", "packed/kept.png", "keptblock.png"};
    TTextureRef changing = TTexture::Get(change.name, 0);
    ASSERT_EQ(Colour(changing), 0xFF0000u);
    std::vector<TTextureRef> keptTextures;
    for (const char* name : kept) keptTextures.push_back(TTexture::Get(name, 0));
    for (const TTextureRef& texture : keptTextures) ASSERT_EQ(Colour(texture), 0xFF0000u);

    change.change();
    const u64 opens = GetDiskCallsOnThisThread().opens, bytes = GetFileBytesReadOnThisThread();
    const u64 decodes = QoImageDecodeCount();
    // A mount again forgets it itself; a change without one waits for the call.
    const bool mountedAgain = std::string(change.what).find("mounted again") != std::string::npos;
    EXPECT_EQ(mAssets.ForgetChanged(), mountedAgain ? 0 : 1);
    EXPECT_EQ(GetDiskCallsOnThisThread().opens, opens) << "no file is opened";
    EXPECT_EQ(GetFileBytesReadOnThisThread(), bytes) << "nor read";
    EXPECT_EQ(Colour(changing), 0xFF0000u) << "its holder keeps what it had";

    for (size_t i = 0; i < keptTextures.size(); ++i) EXPECT_EQ(TTexture::Get(kept[i], 0), keptTextures[i]) << kept[i];
    EXPECT_EQ(QoImageDecodeCount(), decodes) << "nothing unchanged is decoded again";
    const TTextureRef now = TTexture::Get(change.name, 0);
    EXPECT_NE(now, changing);
    if (change.gone) {
      EXPECT_FALSE(now);
    } else {
      EXPECT_EQ(Colour(now), 0x0000FFu);
      EXPECT_EQ(QoImageDecodeCount(), decodes + 1);
    }
    // Read anew, it is current: a second look drops nothing.
    EXPECT_EQ(mAssets.ForgetChanged(), 0);
    ClearFileMap();
  }
}

// The registry keeps an asset under its own key and its getter's: one changed file drops
// both, and the file's status is asked once.
TEST_F(AssetOriginTest, AnAssetUnderTwoNamesGoesFromBoth) {
  AddFile("fx/spark.png", kRedPng);
  TAssetMap map;
  map.AddAsset("fx/spark", nullptr, true);
  const TTextureRef first = TextureFromAsset(map.GetTexture("fx/spark"));
  ASSERT_EQ(Colour(first), 0xFF0000u);
  EXPECT_EQ(mAssets.ForgetChanged(), 0);
  WriteBytes(Path("assets/fx_spark.png"), kBluePng);
  Touch(Path("assets/fx_spark.png"), 10);
  EXPECT_EQ(mAssets.ForgetChanged(), 2);
  TAssetMap again;
  again.AddAsset("fx/spark", nullptr, true);
  EXPECT_EQ(Colour(TextureFromAsset(again.GetTexture("fx/spark"))), 0x0000FFu);
}

// An asset is made of every file its load read: an animation's picture, a texture's mask,
// a mesh. A change to any of them drops it; a texture made in code has no file and stays.
TEST_F(AssetOriginTest, AnAssetIsMadeOfEveryFileItsLoadRead) {
  AddFile("fx/walk.xml",
          "<sequence name=\"walk\"><img w=\"4\" h=\"4\" name=\"sheet.png\"/><framelist>"
          "<frame x=\"0\" y=\"0\" w=\"4\" h=\"4\" name=\"a\"/></framelist></sequence>\n");
  AddFile("fx/sheet.png", kRedPng);
  AddFile("ball.png", kRedPng);
  AddFile("ball_mask.png", kRedPng);
  AddFile("a.mesh", "TRIS" + LittleEndian16(3) + LittleEndian16(1) + std::string(48, '\0') + LittleEndian16(0) +
                        LittleEndian16(1) + LittleEndian16(2));
  const TAnimatedTextureRef walk = TAnimatedTexture::Get("fx/walk.xml", "", "");
  const TTextureRef masked = TTexture::GetMasked("ball.png", "ball_mask.png", 0);
  const std::shared_ptr<TModel> mesh = TModel::Get("a.mesh");
  const TTextureRef made = TTexture::Create(4, 4, false, false);
  ASSERT_TRUE(walk);
  ASSERT_TRUE(masked);
  ASSERT_TRUE(mesh);
  ASSERT_TRUE(made);
  EXPECT_EQ(walk->GetOrigin().Count(), 2u) << "the animation and its picture";
  EXPECT_EQ(masked->GetOrigin().Count(), 2u) << "the picture and its mask";
  EXPECT_TRUE(made->GetOrigin().IsEmpty());
  EXPECT_EQ(mAssets.ForgetChanged(), 0);

  for (const char* file : {"fx_sheet.png", "ball_mask.png", "a.mesh"}) {
    RenameOver(Path(std::string("assets/") + file), ReadBytes(Path(std::string("assets/") + file)));
  }
  EXPECT_EQ(mAssets.ForgetChanged(), 3);
  EXPECT_NE(TAnimatedTexture::Get("fx/walk.xml", "", ""), walk);
  EXPECT_NE(TTexture::GetMasked("ball.png", "ball_mask.png", 0), masked);
  EXPECT_NE(TModel::Get("a.mesh"), mesh);
  EXPECT_EQ(mAssets.Find(MakeCodeTextureKey(made.get())), made);
}

// A name without an extension is looked for under several: the file a load missed and that
// is there at the next mount is read then, as a fresh start reads it, through a game's
// TTexture::Get and a registry's name alike. The game only mounts its folder again; what
// did not change stays.
TEST_F(AssetOriginTest, AFileAddedWhereANameWasLookedForIsReadAtTheNextMount) {
  const std::string folder = Path("game");
  mkdir(folder.c_str(), 0777);
  const std::string blueJpeg = EncodeJpeg(TTestImage::Solid(4, 4, 0, 0, 255, 255), 95);
  using TLoad = std::function<TTextureRef()>;
  const TLoad byRegistry = [] {
    TAssetMap map;
    map.AddAsset("t", nullptr, true);
    return TextureFromAsset(map.GetTexture("t"));
  };
  const TLoad byGet = [] { return TTexture::Get("t", 0); };
  // An animation found as "walk.xml", whose picture is named "sheet".
  const TLoad byAnimation = [] {
    TAssetMap map;
    map.AddAsset("walk", nullptr, true);
    return TextureFromAsset(map.GetAnimatedTexture("walk"));
  };
  struct TCase {
    const char* what;
    TLoad load;
    const char* first;  // there at the start
    std::string firstBytes;
    const char* added;  // looked for before it, missing then
    std::string addedBytes;
  };
  const TCase cases[] = {
      // The registry looks for ".jpg" before ".png", TTexture::Get for ".png" before ".jpg".
      {"a registry's name, a JPEG saved beside its PNG", byRegistry, "t.png", kRedPng, "t.jpg", blueJpeg},
      {"a game's TTexture::Get, a PNG saved beside its JPEG", byGet, "t.jpg", blueJpeg, "t.png", kRedPng},
      {"an animation's picture, a PNG saved beside its JPEG", byAnimation, "sheet.jpg", blueJpeg, "sheet.png",
       kRedPng},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFileMap();
    for (const char* file : {"t.png", "t.jpg", "sheet.png", "sheet.jpg", "kept.png"}) unlink((folder + "/" + file).c_str());
    WriteBytes(folder + "/walk.xml",
               "<sequence name=\"walk\"><img w=\"4\" h=\"4\" name=\"sheet\"/><framelist>"
               "<frame x=\"0\" y=\"0\" w=\"4\" h=\"4\" name=\"a\"/></framelist></sequence>\n");
    WriteBytes(folder + "/" + c.first, c.firstBytes);
    WriteBytes(folder + "/kept.png", kRedPng);
    MountFolder(folder.c_str(), ".");
    const TTextureRef first = c.load();
    // Found by its name without an extension too: it missed "kept" and "kept.xml" ...
    const TTextureRef kept = TTexture::Get("kept", 0);
    ASSERT_EQ(Hue(kept), 'r');
    const char firstHue = Hue(first);
    ASSERT_EQ(firstHue, std::string(c.first).ends_with(".png") ? 'r' : 'b');
    EXPECT_EQ(c.load(), first) << "cached until the name leads elsewhere";

    WriteBytes(folder + "/" + c.added, c.addedBytes);
    const u64 decodes = QoImageDecodeCount();
    MountFolder(folder.c_str(), ".");  // the game mounts its folder again
    const TTextureRef now = c.load();
    EXPECT_NE(now, first);
    EXPECT_NE(Hue(now), firstHue);
    EXPECT_EQ(Hue(first), firstHue) << "its holder keeps what it had";
    EXPECT_EQ(TTexture::Get("kept", 0), kept) << "what did not change stays";
    EXPECT_EQ(QoImageDecodeCount(), decodes + 1);
    {
      // What a fresh start reads.
      TAssetManager fresh;
      SetAssetManager(&fresh);
      EXPECT_EQ(Hue(c.load()), Hue(now));
      SetAssetManager(&mAssets);
    }
    EXPECT_EQ(mAssets.ForgetChanged(), 0) << "read anew, it is current";
  }
}

}  // namespace
