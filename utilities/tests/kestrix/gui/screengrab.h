#pragma once

#include <chrono>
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

// Sends the window's owner the desktop's ping (_NET_WM_PING) and waits for its answer. The
// toolkit reads the display's events one at a time, each once the one before has been
// handled, and answers a ping as it reads it: an answer says that every event the display
// sent it before (input, a menu's key) has been handled to its end. False when the window
// is gone or no answer came within the limit.
bool PingWindow(unsigned long window, std::chrono::milliseconds limit);

// A double-click of the left button where the pointer is. Both clicks go to the display in
// one write, so it stamps them a moment apart however loaded the machine is: well inside
// any toolkit's time for a double-click. False when the display cannot be reached.
bool FakeDoubleClick();
