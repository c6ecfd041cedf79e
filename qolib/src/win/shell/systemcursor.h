// The built-in cursor image "__systemcursor__.png": a 32 x 32 arrow, encoded once as a
// PNG in memory, that the platform enters in the file name space.
#pragma once

#include <vector>

#include "core/base/qotypes.h"

extern const char* const kSystemCursorFileName;  // "__systemcursor__.png"
constexpr i32 kSystemCursorSize = 32;

// The PNG bytes; built on first use, valid for the rest of the process.
const std::vector<u8>& GetSystemCursorPng();
// Unless a file of that name exists, enters the image as a memory file.
void EnsureSystemCursorFile();
