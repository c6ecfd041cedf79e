// The game resolution at start-up: stored keys, "-RES" options and the start-up guard.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "framebox.h"
#include "startup.h"

namespace {

// Checks how the game size is chosen at start-up and where a restored window is placed. A map
// stands in for the stored keys: writes land in mValues, and Flush copies the whole map to
// mFlushed, so a test can tell a value merely written from one that was flushed. The guard tests
// call in start-up order: read the stored size, apply the options, begin the guard, end it.
// Leaving out the last call plays a start that died. The window test uses no store and only
// compares boxes.
class TMapStore : public TIntKeyStore {
 public:
  bool ReadInt(const std::string& key, int* value) override {
    auto it = mValues.find(key);
    // A missing key leaves *value untouched, so a default the caller put there can survive.
    if (it == mValues.end()) return false;
    *value = it->second;
    return true;
  }
  void WriteInt(const std::string& key, int value) override { mValues[key] = value; }
  void Flush() override { mFlushed = mValues; }
  std::map<std::string, int> mValues, mFlushed;
};

TEST(ResolutionArgs, OptionsPickTheSizeCaseInsensitivelyAndTheLastValidWins) {
  struct Case {
    std::vector<std::string> args;
    int w, h;
    size_t errors;
  } cases[] = {
      {{"kestrix"}, 800, 600, 0},
      {{"kestrix", "-RES", "1024x768"}, 1024, 768, 0},
      {{"kestrix", "-res", "1280X1024"}, 1280, 1024, 0},
      {{"kestrix", "--resolution", "800x600"}, 800, 600, 0},  // contains "-RES" when upper-cased
      {{"kestrix", "-RES", "1024x768", "-RES", "640x480"}, 1024, 768, 1},
      {{"kestrix", "-RES", "640x480", "-RES", "1280x1024"}, 1280, 1024, 1},
      {{"kestrix", "-RES"}, 800, 600, 1},  // no value
      {{"kestrix", "-RES", "-RES"}, 800, 600, 1},  // the value is consumed, not read as an option
      {{"/opt/my-resources/kestrix", "1024x768"}, 1024, 768, 0},  // the program path counts too
  };
  for (const Case& c : cases) {
    // A fresh size for each case, so a size picked by one case can't pass for the result of the
    // next.
    TGameSize size;
    const auto errors = ApplyResolutionArgs(c.args, &size);
    EXPECT_EQ(size.width, c.w) << c.args.back();
    EXPECT_EQ(size.height, c.h) << c.args.back();
    ASSERT_EQ(errors.size(), c.errors) << c.args.back();
    for (const auto& e : errors) EXPECT_EQ(e, "Unsuppoted screen resolution specified");
  }
}

TEST(StartupGuard, AFirstStartKeepsTheStoredSizeAndEndsWithTheGuardAtOne) {
  TMapStore store;
  TGameSize size;
  ReadStoredGameSize(store, &size);
  EXPECT_EQ(size.width, 800);
  EXPECT_EQ(size.height, 600);
  BeginEngineStartGuard(store, &size);
  // at() throws for a key that was never flushed, so a guard written without a Flush fails here
  // too.
  EXPECT_EQ(store.mFlushed.at("ScreenTest"), 0) << "the guard is on disk before the engine starts";
  EndEngineStartGuard(store);
  EXPECT_EQ(store.mFlushed.at("ScreenTest"), 1);
  EXPECT_EQ(store.mValues.count("ScreenWidth"), 0u) << "a normal start writes no size";
}

TEST(StartupGuard, AStartThatDiedInsideTheEngineFallsBackTo800x600AndStoresIt) {
  TMapStore store;
  // ScreenTest at 0 is what a start leaves behind when EndEngineStartGuard was never reached.
  store.mValues = {{"ScreenWidth", 1280}, {"ScreenHeight", 1024}, {"ScreenTest", 0}};
  TGameSize size;
  ReadStoredGameSize(store, &size);
  // Shows that the stored 1280 was read, so the 800 further down comes from the guard and not from
  // a default.
  EXPECT_EQ(size.width, 1280);
  ApplyResolutionArgs({"kestrix", "-RES", "1024x768"}, &size);
  BeginEngineStartGuard(store, &size);
  EXPECT_EQ(size.width, 800) << "the fallback applies to a -RES choice too";
  EXPECT_EQ(size.height, 600);
  EXPECT_EQ(store.mFlushed.at("ScreenWidth"), 800);
  EXPECT_EQ(store.mFlushed.at("ScreenHeight"), 600);
  EXPECT_EQ(store.mFlushed.at("ScreenTest"), 0);
}

TEST(StartupGuard, AStoredSizeIsKeptWhenTheLastStartCompleted) {
  TMapStore store;
  store.mValues = {{"ScreenWidth", 1024}, {"ScreenHeight", 768}, {"ScreenTest", 1}};
  TGameSize size;
  ReadStoredGameSize(store, &size);
  BeginEngineStartGuard(store, &size);
  EXPECT_EQ(size.width, 1024);
  EXPECT_EQ(size.height, 768);
}

}  // namespace

namespace {

TEST(FrameBox, ARestoredWindowIsAtLeastItsFirstSizeCentredInTheWorkArea) {
  const TFrameBox screen{0, 0, 1600, 1200};
  const struct {
    TFrameBox window, area, restored;
  } kCases[] = {
      {{0, 0, 280, 96}, screen, {350, 250, 900, 700}},        // the toolkit's bare minimum
      {{100, 100, 1000, 800}, screen, {300, 200, 1000, 800}},  // usable: its size kept, centred
      {{0, 0, 900, 700}, screen, {350, 250, 900, 700}},        // in the corner: centred
      {{100, 100, 1000, 500}, screen, {300, 250, 1000, 700}},  // too low: grown, centred
      {{0, 0, 280, 96}, {0, 30, 800, 570}, {0, 30, 800, 570}},  // a small screen: all of its work area
      {{1200, 900, 900, 700}, screen, {350, 250, 900, 700}},  // partly off the screen
      {{-50, 0, 900, 700}, {100, 50, 1200, 900}, {250, 150, 900, 700}},
  };
  // The expected boxes are centred by area.x + (area.width - width) / 2, and likewise for y: in
  // the last case 100 + (1200 - 900) / 2 = 250 and 50 + (900 - 700) / 2 = 150. Each dimension is
  // raised to 900 or 700 on its own, then held to the area.
  for (const auto& c : kCases) {
    const TFrameBox box = RestoredFrameBox(c.window, c.area);
    EXPECT_EQ((std::array{box.x, box.y, box.width, box.height}),
              (std::array{c.restored.x, c.restored.y, c.restored.width, c.restored.height}))
        << c.window.x << "," << c.window.y << " " << c.window.width << "x" << c.window.height;
  }
}

}  // namespace
