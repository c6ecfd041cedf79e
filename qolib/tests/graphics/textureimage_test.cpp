#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "core/base/settingsstore.h"
#include "core/files/filemap.h"
#include "core/files/memoryfile.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/imagedecode_test_config.h"
#include "core/graphics/codecs/imagesize.h"
#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/codecs/textureimage.h"
#include "core/graphics/codecs/textureproblem.h"
#include "core/script/scriptbudget.h"
#include "graphicstestutil.h"
#include "lua/core/lua.h"

namespace {

class TextureImageTest : public TGraphicsTest {
 protected:
  void SetUp() override {
    TGraphicsTest::SetUp();
    RegisterJpeg2000Codecs();
  }
  void AddPng(const std::string& name, u32 w, u32 h, int type = PNG_COLOR_TYPE_RGB_ALPHA) {
    AddFile(name, EncodePng(TTestImage::Pattern(w, h), type, 8));
  }
  bool Load(const char* file, const char* mask, u8* flags, TTextureImage* out) {
    return LoadTextureImage(file, mask, mEnv, flags, out);
  }
  TTextureLoadEnv mEnv;
};

}  // namespace

TEST(TextureKeys, KeysFollowNameAndFlags) {
  EXPECT_EQ(MakeTextureKey("gfx\\ball.png", true, true, false), TStr("gfx/ball.png:a:m:tex"));
  EXPECT_EQ(MakeTextureKey("a\\b.png", true, true, false), MakeTextureKey("a/b.png", true, true, false));
  EXPECT_EQ(MakeTextureKey("cursor.png", false, false, true), TStr("cursor.png:s:tex"));
  EXPECT_EQ(MakeTextureKey("x", false, false, false), TStr("x:tex"));
  EXPECT_EQ(MakeMaskedTextureKey("a\\img.jpg", "a\\m.png", true), TStr("a\\img.jpg:a\\m.png:m:tex"));
  int a = 0, b = 0;
  EXPECT_NE(MakeCodeTextureKey(&a), MakeCodeTextureKey(&b));
  EXPECT_EQ(MakeCodeTextureKey(&a).Find(":tex:r"), MakeCodeTextureKey(&a).Length() - 6);
}

TEST_F(TextureImageTest, NameWithoutExtensionProbesPngThenJpgThenJp2) {
  AddFile("ball.jpg", EncodeJpeg(TTestImage::Solid(4, 4, 1, 2, 3, 255), 90));
  AddFile("orb.jp2", EncodeJpeg2000(TTestImage::Pattern(4, 4), 3, true));
  AddPng("orb.png", 2, 2);
  struct TCase {
    const char* name;
    const char* file;  // "" = the load fails
  } cases[] = {
      {"ball", "ball.jpg"},
      {"orb", "orb.png"},
      {"ball?mipmap", "ball.jpg?mipmap"},
      {"none", ""},
      // A name with an image extension is never probed further.
      {"ball.png", ""},
  };
  AddPng("ball.png.jpg", 2, 2);  // would be found if ball.png were probed
  for (const TCase& c : cases) {
    u8 flags = kTexAutoAlpha;
    TTextureImage image;
    bool ok = Load(c.name, nullptr, &flags, &image);
    EXPECT_EQ(ok, *c.file != 0) << c.name;
    if (ok) {
      EXPECT_EQ(image.mFile, TStr(c.file)) << c.name;
    }
  }
}

TEST_F(TextureImageTest, OptionsSetFlagsAndTheFileKeepsThem) {
  AddPng("ball.png", 8, 8, PNG_COLOR_TYPE_RGB);
  u8 flags = kTexAutoAlpha;
  TTextureImage image;
  ASSERT_TRUE(Load("ball.png?alpha&mipmap", nullptr, &flags, &image));
  EXPECT_EQ(flags, kTexAlpha | kTexMipmap);
  EXPECT_EQ(image.mFile, TStr("ball.png?alpha&mipmap"));
}

TEST_F(TextureImageTest, AutoAlphaFollowsTheFile) {
  AddPng("rgba.png", 4, 4, PNG_COLOR_TYPE_RGB_ALPHA);
  AddPng("rgb.png", 4, 4, PNG_COLOR_TYPE_RGB);
  AddFile("rgba.jp2", EncodeJpeg2000(TTestImage::Pattern(4, 4), 4, true));
  struct TCase {
    const char* name;
    u8 before, after;
  } cases[] = {
      {"rgba.png", kTexAutoAlpha, kTexAutoAlpha | kTexAlpha},
      {"rgb.png", kTexAutoAlpha | kTexAlpha, kTexAutoAlpha},
      {"rgba.jp2", kTexAutoAlpha, kTexAutoAlpha | kTexAlpha},
      {"rgba.png", 0, 0},  // alpha not asked to be decided: left alone
  };
  for (const TCase& c : cases) {
    u8 flags = c.before;
    TTextureImage image;
    ASSERT_TRUE(Load(c.name, nullptr, &flags, &image)) << c.name;
    EXPECT_EQ(flags, c.after) << c.name << " from " << (int)c.before;
  }
}

TEST_F(TextureImageTest, TooWideImageNeedsTheSlowOption) {
  AddPng("strip.png", 2000, 10);
  u8 flags = 0;
  TTextureImage image;
  EXPECT_FALSE(Load("strip.png", nullptr, &flags, &image));
  flags = 0;
  ASSERT_TRUE(Load("strip.png?slow", nullptr, &flags, &image));
  EXPECT_EQ(flags, kTexSlow | kTexSimple);
  EXPECT_EQ(image.mSurfaceWidth, 2048u);
}

// A texture too large for what was asked is refused from its header, in every format
// and for a mask as for the image, before any of it is decoded; asked for as slow, the
// same file decodes once.
TEST_F(TextureImageTest, ATextureTooLargeForWhatWasAskedIsRefusedBeforeItIsDecoded) {
  const TTestImage wide = TTestImage::Pattern(1100, 64);
  AddFile("wide.png", EncodePng(wide, PNG_COLOR_TYPE_RGB, 8));
  AddFile("wide.jpg", EncodeJpeg(wide, 90));
  AddFile("wide.jp2", EncodeJpeg2000(wide, 3, true));
  AddFile("wide.j2k.jp2", EncodeJpeg2000(wide, 3, false));
  AddPng("mask.png", 1100, 64);
  AddPng("small.png", 8, 8);
  struct TCase {
    const char* file;
    const char* mask;
  } cases[] = {{"wide.png", nullptr},     {"wide.jpg", nullptr},  {"wide.jp2", nullptr},
               {"wide.j2k.jp2", nullptr}, {"wide.jpg", "mask.png"}, {"wide", nullptr}};
  for (const TCase& c : cases) {
    const std::string what = std::string(c.file) + (c.mask ? std::string(" masked by ") + c.mask : "");
    const u64 decodes = QoImageDecodeCount();
    u8 flags = kTexAutoAlpha;
    TTextureImage image;
    EXPECT_FALSE(Load(c.file, c.mask, &flags, &image)) << what;
    EXPECT_EQ(QoImageDecodeCount(), decodes) << what << ": refused without a decode";
    EXPECT_EQ(GetTextureFailure().problem, TTextureProblem::kTooLargeForPlain) << what;
    EXPECT_EQ(GetTextureFailure().width, 1100u) << what;
    EXPECT_EQ(GetTextureFailure().height, 64u) << what;
    flags = kTexAutoAlpha;
    ASSERT_TRUE(Load((std::string(c.file) + "?slow").c_str(), c.mask, &flags, &image)) << what << "\n" << LogText();
    EXPECT_EQ(QoImageDecodeCount(), decodes + (c.mask ? 2 : 1)) << what;
    EXPECT_EQ(image.mWidth, 1100u) << what;
    EXPECT_EQ(GetTextureFailure().problem, TTextureProblem::kNone) << what;
  }
  // An image past the pixel bound is refused the same way, slow or not.
  gSettings[kSettingMaxImagePixels] = "4096";
  for (const char* file : {"wide.png?slow", "wide.jpg?slow", "wide.jp2?slow"}) {
    const u64 decodes = QoImageDecodeCount();
    u8 flags = 0;
    TTextureImage image;
    EXPECT_FALSE(Load(file, nullptr, &flags, &image)) << file;
    EXPECT_EQ(QoImageDecodeCount(), decodes) << file;
    EXPECT_EQ(GetTextureFailure().problem, TTextureProblem::kTooLargeForDevice) << file;
  }
  gSettings.erase(kSettingMaxImagePixels);
}

// Why a texture did not load, as the user reads it.
TEST_F(TextureImageTest, AFailedLoadSaysWhy) {
  AddPng("huge.png", 2000, 10);
  AddFile("notes.png", "just some text");
  AddFile("notes.jpg", "just some text");
  std::string cut = EncodePng(TTestImage::Pattern(64, 64), PNG_COLOR_TYPE_RGB, 8);
  AddFile("cut.png", cut.substr(0, 60));
  std::string cutJpeg = EncodeJpeg(TTestImage::Pattern(64, 64), 90);
  AddFile("cut.jpg", cutJpeg.substr(0, 20));
  AddPng("img.png", 8, 8);
  AddPng("big.png", 9000, 1);
  struct TCase {
    const char* file;
    const char* mask;
    TTextureProblem problem;
    const char* says;
  } cases[] = {
      {"missing.png", nullptr, TTextureProblem::kNotFound, "not found (missing.png)"},
      {"missing", nullptr, TTextureProblem::kNotFound, "not found (missing)"},
      {"img.png", "nomask.png", TTextureProblem::kNotFound, "not found (nomask.png)"},
      {"notes.png", nullptr, TTextureProblem::kNotImage, "not an image (notes.png is no PNG, JPEG or JPEG 2000 file"},
      {"notes", nullptr, TTextureProblem::kNotImage, "not an image (notes.png"},
      {"img.png", "notes.jpg", TTextureProblem::kNotImage, "not an image (notes.jpg"},
      {"huge.png", nullptr, TTextureProblem::kTooLargeForPlain,
       "too large for a plain texture (2000 x 10 pixels, at most 1024 a side)"},
      {"big.png?slow", nullptr, TTextureProblem::kTooLargeForDevice,
       "too large for the device (9000 x 1 pixels, at most 8192 a side and 67108864 pixels in all)"},
      {"cut.png", nullptr, TTextureProblem::kDamaged, "damaged (cut.png cannot be decoded)"},
      {"cut.jpg", nullptr, TTextureProblem::kDamaged, "damaged (cut.jpg"},
  };
  for (const TCase& c : cases) {
    u8 flags = kTexAutoAlpha;
    TTextureImage image;
    EXPECT_FALSE(Load(c.file, c.mask, &flags, &image)) << c.file;
    EXPECT_EQ(GetTextureFailure().problem, c.problem) << c.file;
    const std::string said = DescribeTextureProblem(GetTextureFailure()).CStr();
    EXPECT_NE(said.find(c.says), std::string::npos) << c.file << ": " << said;
  }
}

// A file named by its real path through the engine's "::" alias is shown by that path.
TEST(TextureReasons, NameFilesAsTheUserKnowsThem) {
  const struct {
    TTextureProblem problem;
    const char* says;
  } cases[] = {{TTextureProblem::kNotFound, "not found (/game/assets/text.png)"},
               {TTextureProblem::kNotImage, "not an image (/game/assets/text.png is no PNG"},
               {TTextureProblem::kDamaged, "damaged (/game/assets/text.png cannot be decoded)"}};
  for (const auto& c : cases) {
    const TTextureFailure failure{c.problem, TStr("::/game/assets/text.png")};
    const TStr said = DescribeTextureProblem(failure);
    EXPECT_EQ(std::string(said.CStr()).rfind(c.says, 0), 0u) << said.CStr();
  }
}

TEST_F(TextureImageTest, SurfaceSizeAndPadding) {
  AddPng("pic.png", 300, 200);
  struct TCase {
    bool square;
    u8 flags;
    u32 w, h;
    i32 padX, padY;
  } cases[] = {
      {false, 0, 512, 256, 106, 28},
      {true, 0, 512, 512, 106, 156},
      {true, kTexSimple, 512, 256, 106, 28},  // plain surfaces need not be square
  };
  for (const TCase& c : cases) {
    mEnv.needsSquareTextures = c.square;
    u8 flags = c.flags;
    TTextureImage image;
    ASSERT_TRUE(Load("pic.png", nullptr, &flags, &image));
    EXPECT_EQ(image.mWidth, 300u);
    EXPECT_EQ(image.mHeight, 200u);
    EXPECT_EQ(image.mSurfaceWidth, c.w) << c.square << " " << (int)c.flags;
    EXPECT_EQ(image.mSurfaceHeight, c.h) << c.square << " " << (int)c.flags;
    EXPECT_EQ(image.mPadX, c.padX);
    EXPECT_EQ(image.mPadY, c.padY);
  }
}

TEST_F(TextureImageTest, MaskRedChannelBecomesAlpha) {
  AddFile("tree.jpg", EncodeJpeg(TTestImage::Solid(8, 8, 0, 200, 0, 255), 95));
  TTestImage mask(8, 8);
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) {
      u8* p = mask.At(x, y);
      p[0] = (u8)(x * 30);
      p[3] = 255;
    }
  AddFile("tree.mask.png", EncodePng(mask, PNG_COLOR_TYPE_RGB_ALPHA, 8));
  AddFile("leaf.png", EncodePng(mask, PNG_COLOR_TYPE_RGB_ALPHA, 8));

  // Without the setting the JPEG stays opaque.
  u8 flags = kTexAutoAlpha;
  TTextureImage plain;
  ASSERT_TRUE(Load("tree.jpg", nullptr, &flags, &plain));
  EXPECT_EQ(plain.mPixels[(3 * 8 + 5) * 4 + 3], 255);
  EXPECT_TRUE(plain.mMaskFile.IsEmpty());

  mEnv.autoMergeMask = true;
  flags = kTexAutoAlpha;
  TTextureImage merged;
  ASSERT_TRUE(Load("tree.jpg", nullptr, &flags, &merged));
  EXPECT_EQ(merged.mMaskFile, TStr("tree.mask.png"));
  EXPECT_EQ(flags, kTexAlpha);
  for (u32 x = 0; x < 8; ++x) EXPECT_EQ(merged.mPixels[(3 * 8 + x) * 4 + 3], x * 30) << x;

  // A mask named without an extension is tried as ".jpg", then ".png".
  mEnv.autoMergeMask = false;
  flags = kTexAlpha;
  TTextureImage masked;
  ASSERT_TRUE(Load("tree.jpg", "leaf", &flags, &masked));
  EXPECT_EQ(masked.mMaskFile, TStr("leaf.png"));
  EXPECT_EQ(masked.mPixels[(2 * 8 + 4) * 4 + 3], 120);
}

TEST_F(TextureImageTest, BadMaskFailsTheLoadAndOtherSidesAreIgnored) {
  AddPng("img.png", 8, 8);
  AddFile("broken.png", "not a png");
  AddPng("small.png", 2, 2);
  u8 flags = kTexAlpha;
  TTextureImage image;
  EXPECT_FALSE(Load("img.png", "broken.png", &flags, &image));
  EXPECT_FALSE(Load("img.png", "missing.png", &flags, &image));
  ASSERT_TRUE(Load("img.png", "small.png", &flags, &image));
  EXPECT_EQ(image.mPixels[3], 255) << "a mask of another size changes nothing";
}

TEST_F(TextureImageTest, SaveNamesPickTheFormat) {
  EXPECT_FALSE(IsTextureSaveName("shot.bmp"));
  EXPECT_TRUE(IsTextureSaveName("shot.png"));
  EXPECT_TRUE(IsTextureSaveName("shot.jpg"));
  const u8 pixels[16] = {0};
  ASSERT_TRUE(WriteTextureImage("user:a.jpg", 0.9f, 2, 2, 8, pixels));
  ASSERT_TRUE(WriteTextureImage("user:a.png", 0.9f, 2, 2, 8, pixels));
  EXPECT_EQ(ReadFile(Path("user/a.jpg")).substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(ReadFile(Path("user/a.png")).substr(1, 3), "PNG");
}

// A load for a limited script counts the texture's surface under the scripts' ceiling
// from the header's size, before decoding: a surface that does not fit is refused with
// nothing decoded, and a name without extension looks no further; a decode that fails
// gives back what it counted; a loaded image keeps its count until it goes.
TEST_F(TextureImageTest, AScriptsTextureIsCountedFromItsHeaderBeforeItIsDecoded) {
  constexpr size_t kMB = size_t(1) << 20;
  AddPng("small.png", 64, 64);
  AddPng("big.png", 2048, 2048);
  AddFile("big.jpg", EncodeJpeg(TTestImage::Solid(4, 4, 1, 2, 3, 255), 90));  // what a probe would find next
  const std::string whole = EncodePng(TTestImage::Pattern(256, 256), PNG_COLOR_TYPE_RGB_ALPHA, 8);
  AddFile("broken.png", whole.substr(0, whole.size() / 2));
  struct TCase {
    const char* name;
    TTextureProblem problem;  // kNone: it loads
    size_t counted;           // bytes its image holds counted
    bool decoded;
  } cases[] = {
      {"small.png?slow", TTextureProblem::kNone, 64 * 64 * 4, true},
      {"big.png?slow", TTextureProblem::kNoMemory, 0, false},
      {"big?slow", TTextureProblem::kNoMemory, 0, false},
      {"broken.png?slow", TTextureProblem::kDamaged, 0, true},
  };
  lua_State* L = lua_open();
  {
    const TScriptBudget budget(L, 60000);
    TScriptBudget::SetSharedMemoryCeiling(lua_getsharedmemcount() + 8 * kMB);
    mEnv.chargeScripts = true;
    for (const TCase& c : cases) {
      const size_t before = lua_getsharedmemcount();
      const u64 decodes = QoImageDecodeCount();
      u8 flags = kTexAutoAlpha;
      TTextureImage image;
      EXPECT_EQ(Load(c.name, nullptr, &flags, &image), c.problem == TTextureProblem::kNone) << c.name;
      EXPECT_EQ(GetTextureFailure().problem, c.problem) << c.name;
      EXPECT_EQ(QoImageDecodeCount() > decodes, c.decoded) << c.name;
      EXPECT_EQ(image.mCharged, c.counted) << c.name;
      EXPECT_EQ(lua_getsharedmemcount() - before, c.counted) << c.name;
      image.Reset();
      EXPECT_EQ(lua_getsharedmemcount(), before) << c.name;
    }
    TScriptBudget::TakeRefusedAsset();
    TScriptBudget::SetSharedMemoryCeiling(0);
  }
  lua_close(L);
}

// A load given room in the device's video memory refuses a surface past it from the
// header, with nothing decoded and no other extension tried: a mipmap chain takes a
// third more.
TEST_F(TextureImageTest, ASurfacePastTheVideoRoomIsRefusedBeforeItIsDecoded) {
  AddPng("small.png", 64, 64);
  AddPng("small.jpg", 4, 4);  // what a probe would find next
  constexpr size_t kSurface = 64 * 64 * 4;
  // A refusal says what the surface needs and what room there was, so a texture that
  // could never fit reads apart from one the other textures crowd out.
  struct TCase {
    const char* name;
    size_t room;
    bool loads;
    const char* sizes = "";  // the refusal's numbers
  } cases[] = {
      {"small.png", kSurface, true},
      {"small.png", kSurface - 1, false, "its surface needs 16 KB; the display has 15 KB left for textures"},
      {"small", kSurface - 1, false, "its surface needs 16 KB; the display has 15 KB left for textures"},
      {"small.png?mipmap", kSurface, false, "its surface needs 22 KB; the display has 16 KB left for textures"},
      {"small.png?mipmap", kSurface + kSurface / 3, true},
      {"small.png", size_t(3) << 20, true},
      {"small.png", 0, false, "its surface needs 16 KB; the display has 0 KB left for textures"},
  };
  for (const TCase& c : cases) {
    mEnv.videoRoom = c.room;
    const u64 decodes = QoImageDecodeCount();
    u8 flags = kTexAutoAlpha;
    TTextureImage image;
    EXPECT_EQ(Load(c.name, nullptr, &flags, &image), c.loads) << c.name << " in " << c.room;
    EXPECT_EQ(QoImageDecodeCount() > decodes, c.loads) << c.name << " in " << c.room;
    if (c.loads) continue;
    EXPECT_EQ(GetTextureFailure().problem, TTextureProblem::kNoVideoMemory) << c.name;
    EXPECT_EQ(DescribeTextureProblem(GetTextureFailure()),
              TStr("not enough video memory for its 64 x 64 pixels (") + c.sizes + ")")
        << c.name << " in " << c.room;
  }
  // Megabytes past one: a surface larger than all the room the display keeps.
  TTextureFailure large{TTextureProblem::kNoVideoMemory, TStr("big.png"), 8192, 8192, u64(256) << 20, u64(224) << 20};
  EXPECT_EQ(DescribeTextureProblem(large),
            TStr("not enough video memory for its 8192 x 8192 pixels (its surface needs 256 MB; the display has "
                 "224 MB left for textures)"));
}

// A slow image loaded to be decoded on another thread is read from wherever it lives (a
// file on disk, a pack entry, a memory block) by the decode itself: the load reads no
// more than the headers, and the decode finds the bytes without the name space, which
// may have changed meanwhile. Its mask too.
TEST_F(TextureImageTest, ASlowImageLoadedAsideIsReadOnlyByItsDecode) {
  const std::string png = EncodePng(TTestImage::Texture(96, 64), PNG_COLOR_TYPE_RGB_ALPHA, 8);
  const std::string jpeg = EncodeJpeg(TTestImage::Texture(96, 64), 90);
  const std::string jp2 = EncodeJpeg2000(TTestImage::Texture(96, 64), 3, true);
  TTestImage maskImage(96, 64);
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 96; ++x) maskImage.At(x, y)[0] = u8(x * 10 + y);
  const std::string mask = EncodePng(maskImage, PNG_COLOR_TYPE_RGB_ALPHA, 8);
  const auto le32 = [](u32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const struct {
    const char* source;
    const char* name;
    const std::string& bytes;
    const char* mask;  // a mask in the same place, or null
  } kCases[] = {
      {"disk", "disk.png", png, nullptr}, {"disk", "disk.jpg", jpeg, "disk.mask.png"},
      {"pack", "pack.png", png, nullptr}, {"pack", "pack.jp2", jp2, nullptr},
      {"pack", "pack.jpg", jpeg, "pack.mask.png"}, {"memory", "memory.jpg", jpeg, nullptr},
      {"memory", "memory.png", png, "memory.mask.png"}, {"memory", "memory.jp2", jp2, nullptr},
  };
  for (const auto& c : kCases) {
    const std::string what = std::string(c.source) + " " + c.name;
    const std::string source = c.source;
    const auto place = [&](const std::string& name, const std::string& bytes) {
      if (source == "disk") AddFile(name, bytes);
      if (source == "memory") RegisterMemoryFile(name.c_str(), bytes.data(), u32(bytes.size()));
      if (source != "pack") return;
      const u32 at = u32(8 + 9 + name.size());
      const std::string pack = Path("user/" + name + ".qop");
      std::ofstream(pack, std::ios::binary) << "QOPK" + le32(1) + char(name.size()) + name + le32(at) +
                                                   le32(u32(bytes.size())) + bytes;
      OpenPackFile(gFileMap, TStr(("::" + pack).c_str()));
    };
    place(c.name, c.bytes);
    if (c.mask) place(c.mask, mask);

    u8 direct = kTexAlpha;
    TTextureImage expected;
    ASSERT_TRUE(Load(c.name, c.mask, &direct, &expected)) << what << "\n" << LogText();
    u8 flags = kTexAlpha;
    TTextureImage loaded;
    TTextureDecodePlan plan;
    const u64 readBefore = GetFileBytesReadOnThisThread();
    ASSERT_TRUE(LoadTextureImage((std::string(c.name) + "?slow").c_str(), c.mask, mEnv, &flags, &loaded, &plan))
        << what;
    const u64 readAtLoad = GetFileBytesReadOnThisThread() - readBefore;
    ASSERT_NE(plan.kind, 0) << what << ": left to decode";
    EXPECT_EQ(loaded.mPixels, nullptr) << what;
    // The headers only: a few dozen bytes of files of thousands.
    ASSERT_GT(c.bytes.size(), 2000u) << what;
    EXPECT_LE(readAtLoad, 200u) << what << ": bytes read as it loaded";
    // The name space forgets the names before the decode.
    ClearFileMap();
    TTextureImage decoded;
    TTextureDecodeError error;
    ASSERT_TRUE(DecodeTextureImage(plan, &flags, &decoded, &error)) << what;
    ASSERT_EQ(decoded.mWidth, expected.mWidth) << what;
    ASSERT_EQ(decoded.mRows, expected.mRows) << what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.mPixels), size_t(decoded.mSide) * decoded.mRows * 4),
              std::string(reinterpret_cast<const char*>(expected.mPixels), size_t(expected.mSide) * expected.mRows * 4))
        << what;
    if (source == "memory") {
      RegisterMemoryFile(c.name, nullptr, 0);
      if (c.mask) RegisterMemoryFile(c.mask, nullptr, 0);
    }
  }

  // A block registered no more may have been freed by its owner: its decode fails, it
  // never reads the block.
  RegisterMemoryFile("gone.png", png.data(), u32(png.size()));
  u8 flags = kTexAlpha;
  TTextureImage loaded;
  TTextureDecodePlan plan;
  ASSERT_TRUE(LoadTextureImage("gone.png?slow", nullptr, mEnv, &flags, &loaded, &plan));
  RegisterMemoryFile("gone.png", nullptr, 0);
  TTextureImage decoded;
  TTextureDecodeError error;
  EXPECT_FALSE(DecodeTextureImage(plan, &flags, &decoded, &error));
  EXPECT_EQ(error.problem, TTextureProblem::kDamaged);
}

namespace {

std::string PackOf(const std::string& name, const std::string& bytes) {
  const auto le32 = [](u32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const u32 at = u32(8 + 9 + name.size());
  return "QOPK" + le32(1) + char(name.size()) + name + le32(at) + le32(u32(bytes.size())) + bytes;
}

// In place: the same file, as a build script that opens it for writing does.
void RewriteInPlace(const std::string& path, const std::string& bytes, bool keepTime) {
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
  // A rewrite within the clock's tick leaves the time as it was: the decode must not
  // rely on the file system to see it.
  if (keepTime) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
}

}  // namespace

// A slow image's decode reads only what was checked and counted as it loaded: a file or
// pack entry that changed meanwhile is refused with the reason, before a buffer for a
// larger picture is allocated (nothing is decoded), and a pack cut short under the
// decode never ends the process.
TEST_F(TextureImageTest, ASlowDecodeOfAFileThatChangedSinceItsHeaderIsRefused) {
  const std::string small = EncodePng(TTestImage::Texture(96, 64), PNG_COLOR_TYPE_RGB_ALPHA, 8);
  const std::string larger = EncodePng(TTestImage::Texture(192, 128), PNG_COLOR_TYPE_RGB_ALPHA, 8);
  ASSERT_GT(larger.size(), small.size());
  const struct {
    const char* what;
    bool inPack;
    std::function<void(const std::string& path)> change;
    TTextureProblem problem;
    u32 width, height;  // as the reason tells
  } kCases[] = {
      {"a file rewritten with a larger picture", false,
       [&](const std::string& path) { RewriteInPlace(path, larger, false); }, TTextureProblem::kChangedOnDisk, 192,
       128},
      {"a pack rewritten in place with a larger picture, its time kept", true,
       [&](const std::string& path) { RewriteInPlace(path, PackOf("p.png", larger).substr(0, PackOf("p.png", small).size()), true); },
       TTextureProblem::kChangedOnDisk, 192, 128},
      {"a pack rewritten in place, longer", true,
       [&](const std::string& path) { RewriteInPlace(path, PackOf("p.png", larger), false); },
       TTextureProblem::kPackChanged, 0, 0},
      {"a pack cut to nothing", true, [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 0), 0); },
       TTextureProblem::kPackChanged, 0, 0},
      {"a pack cut inside the entry", true,
       [&](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), off_t(small.size() / 2)), 0); },
       TTextureProblem::kPackChanged, 0, 0},
  };
  for (const auto& c : kCases) {
    ClearFileMap();
    const std::string path = c.inPack ? Path("user/p.qop") : Path("assets/p.png");
    if (c.inPack) {
      std::ofstream(path, std::ios::binary) << PackOf("p.png", small);
      OpenPackFile(gFileMap, TStr(("::" + path).c_str()));
    } else {
      AddFile("p.png", small);
    }
    u8 flags = kTexAlpha;
    TTextureImage loaded;
    TTextureDecodePlan plan;
    ASSERT_TRUE(LoadTextureImage("p.png?slow", nullptr, mEnv, &flags, &loaded, &plan)) << c.what;
    ASSERT_NE(plan.kind, 0) << c.what;
    c.change(path);
    const u64 decodes = QoImageDecodeCount();
    TTextureImage decoded;
    TTextureDecodeError error;
    EXPECT_FALSE(DecodeTextureImage(plan, &flags, &decoded, &error)) << c.what;
    EXPECT_EQ(QoImageDecodeCount(), decodes) << c.what << ": nothing allocated for its pixels";
    EXPECT_EQ(decoded.mPixels, nullptr) << c.what;
    EXPECT_EQ(int(error.problem), int(c.problem)) << c.what;
    EXPECT_EQ(error.width, c.width) << c.what;
    EXPECT_EQ(error.height, c.height) << c.what;
    const TStr reason = DescribeTextureProblem({error.problem, "p.png", error.width, error.height});
    const char* expected = c.problem == TTextureProblem::kPackChanged ? "the pack changed on disk" : "changed on disk";
    EXPECT_EQ(reason.Find(expected), 0) << c.what << ": " << reason.CStr();
  }
}

// Loading a slow texture again (a layer run again) reads its header from a pack that
// changed meanwhile: refused with the reason, and the pack never ends the process.
TEST_F(TextureImageTest, AHeaderReadFromAPackCutShortTellsThePackChanged) {
  const std::string png = EncodePng(TTestImage::Texture(96, 64), PNG_COLOR_TYPE_RGB_ALPHA, 8);
  const std::string path = Path("user/h.qop");
  std::ofstream(path, std::ios::binary) << PackOf("h.png", png);
  OpenPackFile(gFileMap, TStr(("::" + path).c_str()));
  u8 flags = kTexAlpha;
  TTextureImage loaded;
  TTextureDecodePlan plan;
  ASSERT_TRUE(LoadTextureImage("h.png?slow", nullptr, mEnv, &flags, &loaded, &plan));
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  TTextureImage again;
  EXPECT_FALSE(LoadTextureImage("h.png?slow", nullptr, mEnv, &flags, &again, &plan));
  EXPECT_EQ(int(GetTextureFailure().problem), int(TTextureProblem::kPackChanged));
  EXPECT_NE(LogText().find("from flat file: the pack changed on disk"), std::string::npos) << LogText();
}

namespace {

std::string gCutUnderDecode;  // the pack the hook cuts short
void CutPackUnderDecode() { ASSERT_EQ(truncate(gCutUnderDecode.c_str(), 0), 0); }

}  // namespace

// A pack cut short while a texture of it is decoded (its buffer allocated, its data not
// yet read): the decode meets the vanished pages, fails with the reason and never ends
// the process, whether the texture is decoded as it loads or later from its plan.
TEST_F(TextureImageTest, APackCutShortUnderADecodeFailsItWithTheReason) {
  TTestImage noise(256, 256);
  for (u32 y = 0; y < 256; ++y)
    for (u32 x = 0; x < 256; ++x) {
      const u32 v = (x + 1) * 2654435761u ^ (y + 7) * 2246822519u;
      for (int k = 0; k < 4; ++k) noise.At(x, y)[k] = u8(v >> (8 * k));
    }
  const std::string png = EncodePng(noise, PNG_COLOR_TYPE_RGB_ALPHA, 8);
  ASSERT_GT(png.size(), 100000u);
  for (const bool slow : {false, true}) {
    const std::string what = slow ? "decoded later from its plan" : "decoded as it loads";
    ClearFileMap();
    gCutUnderDecode = Path(slow ? "user/later.qop" : "user/now.qop");
    std::ofstream(gCutUnderDecode, std::ios::binary) << PackOf("n.png", png);
    OpenPackFile(gFileMap, TStr(("::" + gCutUnderDecode).c_str()));
    u8 flags = kTexAlpha;
    TTextureImage image;
    TTextureDecodePlan plan;
    bool ok = false;
    TTextureProblem problem = TTextureProblem::kNone;
    if (slow) {
      ASSERT_TRUE(LoadTextureImage("n.png?slow", nullptr, mEnv, &flags, &image, &plan)) << what;
      QoSetImageDecodeHook(CutPackUnderDecode);
      TTextureDecodeError error;
      ok = DecodeTextureImage(plan, &flags, &image, &error);
      problem = error.problem;
    } else {
      QoSetImageDecodeHook(CutPackUnderDecode);
      ok = LoadTextureImage("n.png", nullptr, mEnv, &flags, &image, nullptr);
      problem = GetTextureFailure().problem;
    }
    QoSetImageDecodeHook(nullptr);
    EXPECT_FALSE(ok) << what;
    EXPECT_EQ(image.mPixels, nullptr) << what;
    EXPECT_EQ(int(problem), int(TTextureProblem::kPackChanged)) << what;
  }
  EXPECT_NE(LogText().find("from flat file: the pack changed on disk"), std::string::npos) << LogText();
}
