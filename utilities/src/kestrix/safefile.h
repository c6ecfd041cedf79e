// Saving a file as a whole: the bytes go to a temporary file in the same folder, which
// then replaces the file in one step, so a failed save leaves the old file as it was.
#pragma once

#include <string>

// False when the file could not be written completely; the old file is then untouched.
bool WriteFileReplacing(const std::string& path, const std::string& bytes);
