// Saving a file as a whole: the bytes go to a temporary file in the same folder, which
// then replaces the file in one step, so a failed save leaves the old file as it was.
#pragma once

#include <string>

// Writes the bytes to a fresh temporary file in path's folder (mode: the old file's, or
// the usual one); its name, or "" when it could not be written completely.
std::string WriteTemporaryBeside(const std::string& path, const std::string& bytes);
// False when the file could not be written completely; the old file is then untouched.
bool WriteFileReplacing(const std::string& path, const std::string& bytes);
