#pragma once

#include <cstdint>
#include <vector>

// The display's screen as shown, as 0xRRGGBB pixels row by row; false when the display
// cannot be read.
bool GrabScreen(int* width, int* height, std::vector<uint32_t>* pixels);

// Changes a property (named `name`) of the window through a connection of its own, and
// waits until the display has taken the change: the event the change brings its owner
// comes behind every event the display sent it before. False when the display cannot be
// reached.
bool MarkWindow(unsigned long window, const char* name);

// The pointer's buttons the display holds down now (bit 0 for button 1, and so on), as it
// has handled its input so far; -1 when the display cannot be reached.
int HeldButtons();
