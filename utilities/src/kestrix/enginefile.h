// Whole files read through the engine's file name space, as the preview reads effects.
#pragma once

#include <string>

// Reads a whole file through the engine's file name space; false when it cannot be opened.
bool ReadEngineFile(const std::string& name, std::string* text);
