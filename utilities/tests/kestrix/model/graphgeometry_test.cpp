// The graph editor's stored geometry and custom colours.
#include <gtest/gtest.h>

#include <map>

#include "graphgeometry.h"

namespace {

// Stores the dialog's geometry through two callbacks over a map, checking the defaults, the
// written keys and unreadable text.
TEST(GraphGeometry, MissingKeysGiveTheDefaultsAndWritesRoundTrip) {
  std::map<std::string, std::string> store;
  auto read = [&](const std::string& key, const std::string& fallback) {
    auto it = store.find(key);
    // A missing key hands back the caller's fallback, so the empty store yields -1, -1, 700 and
    // 500.
    return it == store.end() ? fallback : it->second;
  };
  auto write = [&](const std::string& key, const std::string& value) { store[key] = value; };
  GraphDialogGeometry g = GraphDialogGeometry::Read(read);
  EXPECT_EQ(g.x, -1);
  EXPECT_EQ(g.y, -1);
  EXPECT_EQ(g.width, 700);
  EXPECT_EQ(g.height, 500);
  g = {12, -1, 800, 650};
  g.Write(write);
  EXPECT_EQ(store["GraphEditDlg_PosX"], "12");
  EXPECT_EQ(store["GraphEditDlg_PosH"], "650");
  // Only the width is spoiled; its neighbours still read back as 12 and -1.
  store["GraphEditDlg_PosW"] = "wide";
  const GraphDialogGeometry back = GraphDialogGeometry::Read(read);
  EXPECT_EQ(back.x, 12);
  EXPECT_EQ(back.y, -1);
  EXPECT_EQ(back.width, 0) << "not a number reads as 0";
}

}  // namespace
