// printf-style formatting into std::string in the "C" locale, whatever the desktop's
// locale says: numbers written into script text always use a point.
#pragma once

#include <string>

std::string FormatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
