/*
 * One table ties each row's text to its size, so the rows offered and the lookup of a chosen row
 * agree. The chosen size is written as two integer keys and flushed at once.
 */
#include "resolution.h"

#include <strings.h>

namespace {

struct TResolutionRow {
  const char* text;
  TGameSize size;
};
constexpr TResolutionRow kRows[] = {{"800 x 600", {800, 600}}, {"1024 x 768", {1024, 768}}, {"1280 x 1024", {1280, 1024}}};

}  // namespace

const std::vector<std::string>& ResolutionRows() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> texts;
    for (const TResolutionRow& row : kRows) texts.emplace_back(row.text);
    return texts;
  }();
  return rows;
}

std::optional<TGameSize> ResolutionFromRow(const std::string& row) {
  // The whole text must match but for case: "800 X 600" gives 800 by 600, "800x600" gives nothing.
  for (const TResolutionRow& known : kRows)
    if (strcasecmp(row.c_str(), known.text) == 0) return known.size;
  return std::nullopt;
}

void StoreGameSize(TIntKeyStore& store, const TGameSize& size) {
  store.WriteInt("ScreenWidth", size.width);
  store.WriteInt("ScreenHeight", size.height);
  store.Flush();
}
