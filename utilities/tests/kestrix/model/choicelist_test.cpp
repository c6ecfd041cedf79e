// The multiple-choice dialog's rows and default, and the resolution dialog's rows.
#include <gtest/gtest.h>

#include <map>

#include "choicelist.h"
#include "resolution.h"

namespace {

// Joins each description to its value, so one comparison checks the order of the rows and that no
// value has parted from its description.
std::vector<std::string> Descriptions(const TChoiceList& list) {
  std::vector<std::string> out;
  for (const TChoiceRow& row : list.GetRows()) out.push_back(row.description + "=" + row.value);
  return out;
}

// Adding a row selects it, so the list comes back with index 2 selected, and the tests that don't
// call Select first build on that.
TChoiceList ThreeRows() {
  TChoiceList list;
  list.Add("first", "1");
  list.Add("second", "2");
  list.Add("third", "3");
  return list;
}

TEST(ChoiceList, MovesKeepRowsPairedAndTheMovedRowSelected) {
  TChoiceList list = ThreeRows();
  EXPECT_EQ(list.GetSelected(), 2);  // the last row added
  list.MoveUp();
  EXPECT_EQ(Descriptions(list), (std::vector<std::string>{"first=1", "third=3", "second=2"}));
  EXPECT_EQ(list.GetSelected(), 1);
  list.MoveDown();
  EXPECT_EQ(Descriptions(list), (std::vector<std::string>{"first=1", "second=2", "third=3"}));
  EXPECT_EQ(list.GetSelected(), 2);

  // None of the calls that follow may change the rows: moving past either end, moving with nothing
  // selected, and selecting index 7 of three rows, which leaves the selection at -1.
  const std::vector<std::string> unchanged = Descriptions(list);
  list.MoveDown();  // the last row
  list.Select(0);
  list.MoveUp();  // the first row
  list.Select(-1);
  list.MoveDown();  // nothing selected
  list.MoveUp();
  list.Select(7);
  EXPECT_EQ(list.GetSelected(), -1);
  EXPECT_EQ(Descriptions(list), unchanged);
}

TEST(ChoiceList, DefaultIsClearedOnlyWhenItsOwnRowGoes) {
  TChoiceList list = ThreeRows();
  EXPECT_EQ(list.GetDefaultOption(), "No Default Set");
  list.Select(-1);
  EXPECT_FALSE(list.SetDefault());
  EXPECT_EQ(list.GetDefaultOption(), "No Default Set");
  list.Select(1);
  EXPECT_TRUE(list.SetDefault());
  EXPECT_EQ(list.GetDefaultOption(), "second");
  list.Select(0);
  // The default is held as a description, not an index, so "second" survives when the row above it
  // goes and it shifts from index 1 to 0.
  list.DeleteSelected();
  EXPECT_EQ(list.GetDefaultOption(), "second");
  list.Select(0);
  list.DeleteSelected();
  // Once its row is deleted the default becomes empty and does not return to "No Default Set".
  // DeleteAll does the same below, even though no default had been set there.
  EXPECT_EQ(list.GetDefaultOption(), "");
  EXPECT_EQ(Descriptions(list), (std::vector<std::string>{"third=3"}));
  list.Select(-1);
  list.DeleteSelected();
  EXPECT_EQ(list.GetRows().size(), 1u);

  TChoiceList fresh = ThreeRows();
  fresh.DeleteAll();
  EXPECT_TRUE(fresh.GetRows().empty());
  EXPECT_EQ(fresh.GetDefaultOption(), "");
  EXPECT_EQ(fresh.GetSelected(), -1);
}

TEST(ChoiceList, RowsAreKeptAsTypedAndFeedTheChoiceCall) {
  TChoiceList list;
  list.Add("", "");
  list.Add("Dup", "1");
  list.Add("dup", "2");
  list.Select(2);
  list.SetDefault();
  // The default is the text "dup", from the row with value 2, but the lookup goes by text,
  // ignoring case, from the top. "Dup" matches first and gives 1.
  EXPECT_EQ(ChoiceDefaultValue(list.GetRows(), list.GetDefaultOption()), "1");  // the first match ignoring case
  TChoiceList typed;
  typed.Add("No Default Set", "9");
  // No default was set here, yet the initial text is looked up like any other, so a row with that
  // very description supplies its value.
  EXPECT_EQ(ChoiceDefaultValue(typed.GetRows(), typed.GetDefaultOption()), "9");
}

TEST(Resolution, RowsMapToSizesInAnyCase) {
  EXPECT_EQ(ResolutionRows(), (std::vector<std::string>{"800 x 600", "1024 x 768", "1280 x 1024"}));
  struct Case {
    std::string row;
    int w, h;
  } cases[] = {{"800 x 600", 800, 600}, {"1024 X 768", 1024, 768}, {"1280 x 1024", 1280, 1024}};
  for (const Case& c : cases) {
    const std::optional<TGameSize> size = ResolutionFromRow(c.row);
    ASSERT_TRUE(size) << c.row;
    EXPECT_EQ(size->width, c.w);
    EXPECT_EQ(size->height, c.h);
  }
  // Case is ignored but spacing is not: a missing or leading space, an unlisted size or an empty
  // row gives no size.
  for (const char* other : {"", "640 x 480", "800x600", " 800 x 600"}) EXPECT_FALSE(ResolutionFromRow(other)) << other;
}

TEST(Resolution, StoredSizeIsWhatTheNextStartReads) {
  class TMapStore : public TIntKeyStore {
   public:
    bool ReadInt(const std::string& key, int* value) override {
      auto it = values.find(key);
      // A missing key reports false and leaves the caller's value untouched.
      if (it == values.end()) return false;
      *value = it->second;
      return true;
    }
    void WriteInt(const std::string& key, int value) override { values[key] = value; }
    void Flush() override { flushed = true; }
    std::map<std::string, int> values;
    bool flushed = false;
  } store;
  store.values = {{"ScreenWidth", 1024}, {"ScreenHeight", 768}};
  StoreGameSize(store, *ResolutionFromRow("800 x 600"));
  EXPECT_TRUE(store.flushed);
  // Three different sizes tell the outcomes apart: 1280 x 1024 would remain if nothing were read,
  // 1024 x 768 if the store had not been overwritten, and 800 x 600 shows that writer and reader
  // agree on the keys.
  TGameSize size{1280, 1024};
  ReadStoredGameSize(store, &size);
  EXPECT_EQ(size.width, 800);
  EXPECT_EQ(size.height, 600);
}

}  // namespace
