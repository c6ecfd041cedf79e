// Raising the first instance's window when a second instance starts: by default the
// engine window layer finds the top-level window of that class, brings it to the
// foreground and shows it normally (RaiseWindowOfClass); tests install their own.
#pragma once

#include "core/base/tstr.h"

// True when a window of the class was found.
typedef bool (*TInstanceWindowRaiser)(const TStr& windowClassName);

void SetInstanceWindowRaiser(TInstanceWindowRaiser raiser);  // null: the window layer's
bool RaiseInstanceWindow(const TStr& windowClassName);
