// The colour chooser's sixteen custom colours in the configuration store: keys
// "custColor0" to "custColor15", each "red,green,blue,alpha" in decimal (FormatRgba).
#pragma once

#include <string>

#include "colorcall.h"

constexpr int kCustomColorCount = 16;

std::string CustomColorKey(int index);
// An empty text gives (0, 0, 0, 0); components that do not read, and those after
// them, are 0.
TRgba ParseCustomColor(const std::string& text);
