#include "resolution.h"

const std::vector<std::string>& ResolutionRows() {
  static const std::vector<std::string> rows{"800 x 600", "1024 x 768", "1280 x 1024"};
  return rows;
}

std::optional<TGameSize> ResolutionFromRow(const std::string& row) {
  std::string upper = row;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (upper == "800 X 600") return TGameSize{800, 600};
  if (upper == "1024 X 768") return TGameSize{1024, 768};
  if (upper == "1280 X 1024") return TGameSize{1280, 1024};
  return std::nullopt;
}

void StoreGameSize(TIntKeyStore& store, const TGameSize& size) {
  store.WriteInt("ScreenWidth", size.width);
  store.WriteInt("ScreenHeight", size.height);
  store.Flush();
}
