#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/files/memoryfile.h"
#include "core/graphics/assetmap.h"
#include "core/graphics/texture.h"
#include "core/particles/luaparticlesystem.h"
#include "core/particles/particletexture.h"
#include "core/particles/particlerenderer.h"
#include "core/script/script.h"
#include "core/script/scriptbudget.h"
#include "../display/logcapture.h"

namespace {

// A texture stand-in that remembers the file it was loaded from.
class TFakeTexture : public TTexture {
  QO_ASSET_CLASS(TFakeTexture, TTexture)
 public:
  explicit TFakeTexture(TStr file) : mFile(file) {}
  TStr mFile;
};

std::vector<std::string> gLoaded;

std::shared_ptr<TAsset> LoadFake(const TStr& file) {
  gLoaded.push_back(file.CStr());
  if (file.Find("broken") >= 0) return nullptr;
  return std::make_shared<TFakeTexture>(file);
}

// The texture reference carries the fake asset.
TTextureRef CastFake(const std::shared_ptr<TAsset>& asset) {
  if (!asset) return TTextureRef();
  return std::static_pointer_cast<TTexture>(asset);
}

// Keeps the texture it is given.
class TTextureKeeper : public TParticleRenderer {
 public:
  u32 Draw(const TVec3&, f32, const TParticleList&, u32, TDrawAllowance&) override { return 0; }
  f64 Cover(const TVec3&, const TParticleList&, u32, const TRect&) override { return 0; }
  void SetTexture(TTextureRef texture) override { mTexture = texture; }
  void SetParameter(TStr, const f32*) override {}
  const f32* GetDefaultParticle() override { return mDefault; }
  u32 GetParticleSize() override { return 0; }
  TStr GetLayoutScript() override { return ""; }
  TTextureRef mTexture;
  f32 mDefault[1] = {0};
};

class ParticleTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLoaded.clear();
    SetAssetGetter(kAssetTexture, TFakeTexture::ClassId(), &LoadFake);
    SetParticleTextureCast(&CastFake);
    RegisterMemoryFile("fx/spark.png", kPixels, sizeof(kPixels));
    RegisterMemoryFile("glow.png", kPixels, sizeof(kPixels));
    RegisterMemoryFile("broken.png", kPixels, sizeof(kPixels));
    RegisterMemoryFile("fx/effect.lua", kEffect, sizeof(kEffect) - 1);
  }
  void TearDown() override {
    SetAssetGetter(kAssetTexture, nullptr, nullptr);
    SetParticleTextureCast(nullptr);
    RegisterMemoryFile("fx/spark.png", nullptr, 0);
    RegisterMemoryFile("glow.png", nullptr, 0);
    RegisterMemoryFile("broken.png", nullptr, 0);
    RegisterMemoryFile("fx/effect.lua", nullptr, 0);
  }
  static constexpr char kPixels[4] = {1, 2, 3, 4};
  static constexpr char kEffect[] = "SetTexture(textureName)\n";
};

TEST_F(ParticleTextureTest, TexturesAreFoundByNameThenBesideTheEffect) {
  struct TextureCase {
    const char* name;
    const char* loaded;  // the file that became the texture, "" for none
  };
  const TextureCase cases[] = {
      {"glow.png", "glow.png"},
      {"spark.png", "fx/spark.png"},
      {"missing.png", ""},
  };
  for (const TextureCase& c : cases) {
    gLoaded.clear();
    TTextureKeeper renderer;
    TLuaParticleSystem s(&renderer);
    s.GetScript()->SetString("textureName", c.name);
    ASSERT_TRUE(s.Load("fx/effect.lua")) << c.name;
    if (*c.loaded) {
      ASSERT_TRUE(renderer.mTexture) << c.name;
      EXPECT_EQ(std::string(static_cast<TFakeTexture*>(renderer.mTexture.get())->mFile.CStr()), c.loaded)
          << c.name;
    } else {
      EXPECT_FALSE(renderer.mTexture) << c.name;
    }
  }
}

TEST_F(ParticleTextureTest, ATextureThatIsMissingOrFailsIsOnlyNotedByTheSystem) {
  for (const char* name : {"missing", "missing.png", "broken.png", "broken"}) {
    TLogCapture log;
    TTextureKeeper renderer;
    TLuaParticleSystem s(&renderer);
    s.GetScript()->SetString("textureName", name);
    ASSERT_TRUE(s.Load("fx/effect.lua")) << name;
    EXPECT_FALSE(renderer.mTexture) << name;
    ASSERT_EQ(s.GetTextureNotes().size(), 1u) << name;
    EXPECT_NE(std::string(s.GetTextureNotes()[0].CStr()).find(name), std::string::npos) << name;
    // The asset lookup itself says nothing: the editor shows the system's one line.
    EXPECT_EQ(log.Text().find("TAssetMap::AddAsset"), std::string::npos) << name << "\n" << log.Text();
  }
}

// A run under a limit that asks for a file that fails to load loads it once: its state
// remembers the failure, so a script asking in a loop does not decode it again. A new
// state tries again; a state without a limit (a game's) loads on every call as before.
TEST_F(ParticleTextureTest, ALimitedStateLoadsAFileThatFailedOnlyOnce) {
  struct Case {
    const char* label;
    bool limited;
    long loads;
  };
  const Case cases[] = {{"limited", true, 1}, {"limited, in a new state", true, 1}, {"not limited", false, 20}};
  for (const Case& c : cases) {
    gLoaded.clear();
    TTextureKeeper renderer;
    TLuaParticleSystem s(&renderer);
    std::optional<TScriptBudget> budget;
    if (c.limited) budget.emplace(s.GetState(), 60000);
    ASSERT_TRUE(s.GetScript()->DoLuaString("for i = 1, 20 do SetTexture('broken.png') end")) << c.label;
    EXPECT_EQ(std::count(gLoaded.begin(), gLoaded.end(), "broken.png"), c.loads) << c.label;
    EXPECT_FALSE(renderer.mTexture) << c.label;
  }
}

}  // namespace

// The folders looked in are named as the user knows them, a script folder given by its
// real path through the "::" alias included.
TEST(MissingTextureText, NamesTheFoldersLookedInByTheirPaths) {
  const TStr said = DescribeMissingTexture("spark", "::/game/assets/fx/", TTextureFailure());
  EXPECT_NE(std::string(said.CStr()).find("/game/assets/fx/)"), std::string::npos) << said.CStr();
  EXPECT_EQ(std::string(said.CStr()).find("::"), std::string::npos) << said.CStr();
}
