// The folder the editor's file selectors start in, kept under "OpenPath".
#pragma once

#include <string>

// The folder to remember for a path: an existing folder is itself, anything else (a file
// just opened, or the file an older editor stored under the key) is the folder it lies
// in. Empty stays empty.
std::string OpenFolderOf(const std::string& path);
