// The game resolutions the editor offers, as the resolution dialog lists them, and the
// keys that carry the choice to the next start.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "startup.h"

// "800 x 600", "1024 x 768", "1280 x 1024", in this order.
const std::vector<std::string>& ResolutionRows();
// A row's text (any case) as a size; nothing for any other text.
std::optional<TGameSize> ResolutionFromRow(const std::string& row);
// Stores the size under "ScreenWidth" and "ScreenHeight" for the next start.
void StoreGameSize(TIntKeyStore& store, const TGameSize& size);
