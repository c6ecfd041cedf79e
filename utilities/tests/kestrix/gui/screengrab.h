#pragma once

#include <cstdint>
#include <vector>

// The display's screen as shown, as 0xRRGGBB pixels row by row; false when the display
// cannot be read.
bool GrabScreen(int* width, int* height, std::vector<uint32_t>* pixels);
