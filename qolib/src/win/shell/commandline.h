// The game command line's options. Each option is found by a plain, case-sensitive
// substring search of the whole line; values are read within the line's bounds.
#pragma once

#include <cstdint>

#include "core/base/tstr.h"

bool HasOption(const TStr& commandLine, const char* option);
// The text after the first occurrence of option; false when the option is absent.
bool OptionTail(const TStr& commandLine, const char* option, TStr* tail);

// "-wnd=": the host window handle in hexadecimal (reading stops at the first character
// that is not a hex digit); 0 when absent or without digits.
uintptr_t ParseWindowOption(const TStr& commandLine);
// "-wd=": a folder in double quotes (which may hold spaces; an unterminated quote runs
// to the end of the line) or up to the first space.
bool ParseWorkingFolderOption(const TStr& commandLine, TStr* folder);
// "--cheat": the word after the option and one separator character, up to the next space.
bool ParseCheatOption(const TStr& commandLine, TStr* code);
// "-host=": the browser program, up to the next space.
bool ParseHostOption(const TStr& commandLine, TStr* program);
// "options=": key=value pairs separated by "&" (a space also separates, and the key=value
// words after it are read as well). Sets each as a setting, in order.
void ApplyOptionSettings(const TStr& commandLine);
// Host-window mode: the line holds "-pq=".
bool IsHostWindowCommandLine(const TStr& commandLine);
