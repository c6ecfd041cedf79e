/*
 * Checks how TAssetMap turns a name into a file, picks the class that loads it and shares the
 * result through the asset manager. The getters for textures, sounds and scripts run Make, which
 * notes kind and file in gCalls, so a test sees which class was chosen, for which file and how
 * often. Models keep their built-in getter and load a tiny mesh. SetUp installs the cache and the
 * getters before a map is used, and TearDown takes the getters out again.
 */
#include "core/graphics/assetmap.h"
#include "graphicstestutil.h"

namespace {

// Stand-ins for the classes whose getters their own subsystems install.
class FakeTexture : public TAsset {
  QO_ASSET_CLASS(FakeTexture, TAsset)
};
// Derives from FakeTexture so that a lookup for a texture accepts it too.
class FakeAnimatedTexture : public FakeTexture {
  QO_ASSET_CLASS(FakeAnimatedTexture, FakeTexture)
};
class FakeSound : public TAsset {
  QO_ASSET_CLASS(FakeSound, TAsset)
};
class FakeScript : public TAsset {
  QO_ASSET_CLASS(FakeScript, TAsset)
};

std::vector<std::string> gCalls;

template <class T>
std::shared_ptr<TAsset> Make(const char* kind, const TStr& file) {
  gCalls.push_back(std::string(kind) + ":" + file.CStr());
  // A name containing "fail" plays a file that exists but cannot be loaded. The call is noted
  // first, so failures show in gCalls as well.
  if (file.Find("fail") >= 0) return nullptr;
  return std::make_shared<T>();
}

class AssetMapTest : public TGraphicsTest {
 protected:
  void SetUp() override {
    TGraphicsTest::SetUp();
    gCalls.clear();
    SetAssetManager(&mCache);
    SetAssetGetter(kAssetTexture, FakeTexture::ClassId(), [](const TStr& f) { return Make<FakeTexture>("texture", f); });
    SetAssetGetter(kAssetAnimatedTexture, FakeAnimatedTexture::ClassId(),
                   [](const TStr& f) { return Make<FakeAnimatedTexture>("animation", f); });
    SetAssetGetter(kAssetSound, FakeSound::ClassId(), [](const TStr& f) { return Make<FakeSound>("sound", f); });
    SetAssetGetter(kAssetScriptCode, FakeScript::ClassId(), [](const TStr& f) { return Make<FakeScript>("script", f); });
  }
  void TearDown() override {
    for (TAssetKind k : {kAssetTexture, kAssetAnimatedTexture, kAssetSound, kAssetScriptCode})
      SetAssetGetter(k, nullptr, nullptr);
    TGraphicsTest::TearDown();
  }
  TAssetManager mCache;
};

std::string Mesh() {
  // Three vertices and one triangle: the 48 zero bytes give each vertex 16, and the indices 0, 1,
  // 2 follow.
  std::string s = "TRIS" + LittleEndian16(3) + LittleEndian16(1) + std::string(48, '\0');
  return s + LittleEndian16(0) + LittleEndian16(1) + LittleEndian16(2);
}

}  // namespace

TEST_F(AssetMapTest, ExtensionProbeOrderChoosesTheClass) {
  AddFile("fx/spark.xml", "<sequence/>");
  AddFile("fx/spark.png", "png");
  // This file would be picked if ".xml" were tried on the name fx/spark.png although that file
  // exists.
  AddFile("fx/spark.png.xml", "<sequence/>");
  AddFile("fx/boom.ogg", "ogg");
  AddFile("fx/boom.lua", "lua");
  AddFile("ship.mesh", Mesh());
  struct TCase {
    const char* name;
    const char* call;  // getter call, or "" for the built-in model getter
  } cases[] = {
      {"fx/spark", "animation:fx/spark.xml"},  // ".xml" comes before ".png"
      {"fx/spark.png", "texture:fx/spark.png"},  // an existing name is not probed
      {"fx/boom", "sound:fx/boom.ogg"},
      {"ship", ""},
  };
  TAssetMap map;
  for (const TCase& c : cases) {
    gCalls.clear();
    map.AddAsset(c.name, nullptr, false);
    EXPECT_TRUE(map.HasAsset(c.name)) << c.name;
    if (*c.call) {
      ASSERT_EQ(gCalls.size(), 1u) << c.name;
      EXPECT_EQ(gCalls[0], c.call);
    }
  }
  EXPECT_TRUE(map.GetAnimatedTexture("fx/spark"));
  EXPECT_TRUE(map.GetTexture("fx/spark")) << "an animated texture is a texture";
  EXPECT_FALSE(map.GetAnimatedTexture("fx/spark.png"));
  EXPECT_TRUE(map.GetSound("fx/boom"));
  std::shared_ptr<TModel> ship = map.GetModel("ship");
  ASSERT_TRUE(ship);
  EXPECT_EQ(ship->GetTriangleCount(), 1u);
  EXPECT_FALSE(map.GetModel("fx/spark.png")) << "another class";
  EXPECT_EQ(LogText().find("not found"), std::string::npos) << "a lookup of another class logs nothing";
}

TEST_F(AssetMapTest, BackslashAndSlashNameTheSameEntry) {
  AddFile("fx/spark.png", "png");
  TAssetMap map;
  map.AddAsset("fx\\spark", nullptr, false);
  EXPECT_TRUE(map.HasAsset("fx/spark"));
  EXPECT_TRUE(map.GetTexture("fx\\spark"));
}

TEST_F(AssetMapTest, SoundQueryIsKeptAndKeysTheCache) {
  AddFile("sfx/boom.ogg", "ogg");
  TAssetMap map;
  // The query is taken off while probing for boom.ogg and put back for the getter. The map's entry
  // keeps the query but not the extension.
  map.AddAsset("sfx/boom?group=3", nullptr, false);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0], "sound:sfx/boom.ogg?group=3");
  EXPECT_TRUE(map.HasAsset("sfx/boom?group=3"));
  // The cache key is the name with its query, followed by the fields of a sound spec, which end in
  // the group.
  EXPECT_TRUE(mCache.Find("sfx/boom?group=3;0;3"));
}

TEST(SoundSpec, GroupComesFromTheQuery) {
  struct TCase {
    const char* name;
    const char* query;
    const char* spec;
  } cases[] = {
      {"a", "", "a;0;0"},
      {"a", "?group=12x", "a;0;12"},
      {"a", "?vol=2&group=-4", "a;0;-4"},
      {"a", "?group=", "a;0;0"},
      {"a", "?other", "a;0;0"},
  };
  // The group is read from the leading number, so "12x" gives 12. It is 0 when the value is empty
  // or no group is given, and a parameter before it is passed over.
  for (const TCase& c : cases) EXPECT_EQ(MakeSoundSpec(c.name, c.query), TStr(c.spec)) << c.query;
}

TEST_F(AssetMapTest, FailuresAreLoggedUnlessQuiet) {
  AddFile("notes.txt", "text");
  AddFile("fail.png", "png");
  struct TCase {
    const char* name;
    const char* message;
  } cases[] = {
      {"nothing", "TAssetMap::AddAsset: Failed to find asset nothing with any standard extension"},
      {"notes.txt", "TAssetMap::AddAsset: Error loading notes.txt"},
      {"fail", "TAssetMap::AddAsset: Error loading fail.png"},
  };
  for (const TCase& c : cases) {
    TAssetMap map;
    // The log keeps growing, so the quiet call is compared with a copy taken just before it. A
    // failure is not remembered: the second call on the same map tries again and logs.
    std::string before = LogText();
    map.AddAsset(c.name, nullptr, true);
    EXPECT_FALSE(map.HasAsset(c.name)) << c.name;
    EXPECT_EQ(LogText(), before) << c.name << ": quiet logs nothing";
    map.AddAsset(c.name, nullptr, false);
    EXPECT_FALSE(map.HasAsset(c.name)) << c.name;
    EXPECT_NE(LogText().find(c.message), std::string::npos) << c.name << "\n" << LogText();
  }
  EXPECT_FALSE(mCache.Find("fail.png:tex"));
}

TEST_F(AssetMapTest, GivenAssetIsStoredWithoutFileOrCache) {
  TAssetMap map;
  auto asset = std::make_shared<FakeTexture>();
  // A given asset skips probing, getter and cache, but its name is still normalised, so a lookup
  // with slashes finds it.
  map.AddAsset("made\\in\\code", asset, false);
  EXPECT_EQ(map.GetTexture("made/in/code"), asset);
  EXPECT_EQ(mCache.GetCount(), 0);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(AssetMapTest, LookupOfAnAbsentNameLogsAndLoadsOnlyWithAutoLoad) {
  AddFile("ball.png", "png");
  TAssetMap map;
  EXPECT_FALSE(map.GetAutoLoad());
  EXPECT_FALSE(map.GetTexture("ball"));
  EXPECT_NE(LogText().find("Texture asset not found: ball (auto load set to false)"), std::string::npos);
  EXPECT_TRUE(gCalls.empty());
  // The failed lookup above leaves nothing behind that blocks the name, so it loads once auto load
  // is on.
  map.SetAutoLoad(true);
  EXPECT_TRUE(map.GetTexture("ball"));
  EXPECT_FALSE(map.GetModel("nothing"));
  EXPECT_NE(LogText().find("Model asset not found: nothing"), std::string::npos);
  EXPECT_FALSE(map.GetScriptCode("nothing"));
  EXPECT_NE(LogText().find("TScriptCode asset not found: nothing"), std::string::npos);
}

TEST_F(AssetMapTest, SecondMapReusesTheCachedAsset) {
  AddFile("ball.png", "png");
  AddFile("walk.anm", "anm");
  TAssetMap first, second;
  // AddAssets gets no count and relies on the closing null pointer to find the end.
  const char* const names[] = {"ball", "walk", nullptr};
  // The first map loads both files and the second finds them in the cache, so two names in two
  // maps make two getter calls, not four.
  for (TAssetMap* map : {&first, &second}) map->AddAssets(names);
  EXPECT_EQ(gCalls.size(), 2u) << "each file loaded once";
  EXPECT_EQ(first.GetTexture("ball"), second.GetTexture("ball"));
  EXPECT_TRUE(mCache.Find("ball:tex"));
  EXPECT_TRUE(mCache.Find("walk::"));
}

TEST_F(AssetMapTest, MapKeepsItsAssetsAlive) {
  AddFile("ball.png", "png");
  std::weak_ptr<TAsset> weak;
  {
    TAssetMap map;
    map.AddAsset("ball", nullptr, false);
    // The pointer GetTexture returns is gone after this statement, which leaves the map as the
    // only owner. mCache outlives the map here, so its entry must not keep the asset alive.
    weak = map.GetTexture("ball");
    EXPECT_FALSE(weak.expired()) << "held by the map alone";
  }
  EXPECT_TRUE(weak.expired());
}
