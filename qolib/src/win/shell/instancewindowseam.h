// Raising the first instance's window when a second instance starts: the window layer
// installs a function that finds the top-level window of that class, brings it to the
// foreground and shows it normally.
#pragma once

#include "core/base/tstr.h"

// True when a window of the class was found.
typedef bool (*TInstanceWindowRaiser)(const TStr& windowClassName);

void SetInstanceWindowRaiser(TInstanceWindowRaiser raiser);  // null: no window layer
bool RaiseInstanceWindow(const TStr& windowClassName);
