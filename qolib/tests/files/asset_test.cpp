// Assets: class ids without run-time type information, and the weak asset cache.
#include "filetestutil.h"
#include "core/files/asset.h"

#include <memory>
#include <vector>

namespace {

// Checks that assets can be told apart and cast by class id, and that the manager finds them by
// name without owning them. The texture class counts its Release and Restore calls, so a test can
// see whether ReleaseAll and RestoreAll reached it, and it gives a fixed detail text for the dump.
// The animated class adds a second step to the chain of bases, while the sound class is a sibling
// that must match neither. Tests that need a manager make their own, so entries don't carry over
// from one test to the next.
class TFakeTexture : public TAsset {
  QO_ASSET_CLASS(TFakeTexture, TAsset)
 public:
  void Release() override { ++mReleased; }
  void Restore() override { ++mRestored; }
  TStr DumpDetails() const override { return " Size: 2x2"; }
  int mReleased = 0;
  int mRestored = 0;
};

class TFakeAnimated : public TFakeTexture {
  QO_ASSET_CLASS(TFakeAnimated, TFakeTexture)
};

class TFakeSound : public TAsset {
  QO_ASSET_CLASS(TFakeSound, TAsset)
};

TEST(AssetTest, ClassIdsAreDistinctAndIsAAnswersForBases) {
  TFakeAnimated animated;
  TFakeSound sound;
  EXPECT_TRUE(animated.IsA(TFakeAnimated::ClassId()));
  EXPECT_TRUE(animated.IsA(TFakeTexture::ClassId()));
  EXPECT_TRUE(animated.IsA(TAsset::ClassId()));
  EXPECT_FALSE(animated.IsA(TFakeSound::ClassId()));
  EXPECT_FALSE(sound.IsA(TFakeTexture::ClassId()));
  EXPECT_STREQ(animated.GetClassName(), "TFakeAnimated");
  TAsset base;
  EXPECT_STREQ(base.GetClassName(), "TAsset");
  EXPECT_FALSE(base.IsA(TFakeSound::ClassId()));
  EXPECT_NE(TAsset::ClassId(), TFakeTexture::ClassId());
}

TEST(AssetTest, AssetCastGivesTheSameObjectOnlyForTheRightClass) {
  std::shared_ptr<TAsset> animated = std::make_shared<TFakeAnimated>();
  std::shared_ptr<TAsset> sound = std::make_shared<TFakeSound>();
  std::shared_ptr<TFakeTexture> texture = AssetCast<TFakeTexture>(animated);
  EXPECT_EQ(texture.get(), static_cast<TFakeTexture*>(static_cast<TFakeAnimated*>(animated.get())));
  EXPECT_EQ(AssetCast<TFakeTexture>(sound), nullptr);
  EXPECT_EQ(AssetCast<TFakeTexture>(nullptr), nullptr);
  EXPECT_EQ(texture->shared_from_this(), animated) << "one owner group";
}

TEST(AssetTest, TheManagerFindsLiveAssetsByExactNameWithoutKeepingThemAlive) {
  TAssetManager manager;
  auto hero = std::make_shared<TFakeTexture>();
  manager.Add("hero.png", hero);
  EXPECT_EQ(manager.Find("hero.png"), hero);
  EXPECT_EQ(manager.Find("Hero.png"), nullptr) << "names are compared exactly";
  // A second weak pointer shows that the asset itself died, not just that the manager stopped
  // finding it.
  std::weak_ptr<TFakeTexture> watch = hero;
  hero.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(manager.Find("hero.png"), nullptr);
}

TEST(AssetTest, FindOfAnUnknownNameAddsAnEntryThatReleaseAllDrops) {
  TAssetManager manager;
  auto live = std::make_shared<TFakeTexture>();
  manager.Add("live.png", live);
  // The temporary dies at the end of this statement, yet its entry still counts: an asset's death
  // does not touch the map.
  manager.Add("dead.png", std::make_shared<TFakeTexture>());
  EXPECT_EQ(manager.GetCount(), 2);
  manager.Find("unknown.png");
  EXPECT_EQ(manager.GetCount(), 3);
  // Takes the count from 3 to 1: "dead.png" and "unknown.png" have no live asset and go, while
  // "live.png" stays and is released once.
  manager.ReleaseAll();
  EXPECT_EQ(manager.GetCount(), 1);
  EXPECT_EQ(live->mReleased, 1);
  manager.Find("unknown.png");
  manager.RestoreAll();
  EXPECT_EQ(live->mRestored, 1);
  EXPECT_EQ(manager.GetCount(), 2) << "RestoreAll erases nothing";
  manager.Remove("unknown.png");
  EXPECT_EQ(manager.GetCount(), 1);
}

// Names made without end, each for an asset that goes soon after (a script's option texts
// of one file) or for none: the entries of those gone are dropped as the manager grows,
// while the live ones stay findable, so it holds about what is alive.
TEST(AssetTest, EntriesOfAssetsGoneAreDroppedAsTheManagerGrows) {
  TAssetManager manager;
  std::vector<std::shared_ptr<TFakeTexture>> live;
  for (int i = 0; i < 10; ++i) {
    live.push_back(std::make_shared<TFakeTexture>());
    manager.Add(TStr::Format("live%d.png", i), live.back());
  }
  for (int i = 0; i < 100000; ++i) {
    manager.Add(TStr::Format("t.png?%d", i), std::make_shared<TFakeTexture>());
    manager.Find(TStr::Format("unknown%d.png", i));
  }
  // 200,000 names went in and 10 assets are alive; the bound leaves room for dead entries gathered
  // between two clean-ups.
  EXPECT_LE(manager.GetCount(), 600);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(manager.Find(TStr::Format("live%d.png", i)), live[size_t(i)]) << i;
}

TEST(AssetTest, AddReplacesAndDumpListsLiveAssets) {
  TAssetManager manager;
  auto a = std::make_shared<TFakeTexture>();
  auto b = std::make_shared<TFakeSound>();
  manager.Add("x", a);
  // The second Add takes over the entry. The first asset lives on through its local pointer, so it
  // can be added again as "t".
  manager.Add("x", b);
  EXPECT_EQ(manager.Find("x"), b);
  manager.Add("t", a);
  // The dump is sorted by name, so "t" comes before "x" though it was added later. The space
  // before "Size" comes from DumpDetails itself.
  EXPECT_STREQ(manager.Dump().CStr(), "\nAsset Dump:\n  t: TFakeTexture Size: 2x2\n  x: TFakeSound\n");
}

TEST(AssetTest, GetAssetManagerIsNullUntilThePlatformSetsOne) {
  EXPECT_EQ(GetAssetManager(), nullptr);
  TAssetManager manager;
  SetAssetManager(&manager);
  EXPECT_EQ(GetAssetManager(), &manager);
  // The manager is a local, so the global pointer must be cleared before it goes, or it would
  // dangle.
  SetAssetManager(nullptr);
}

}  // namespace
