/*
 * Formats the arguments through TStr and copies the result by its length into a std::string.
 */
#include "graphtextformat.h"

#include <cstdarg>

#include "core/base/tstr.h"

std::string FormatC(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const TStr text = TStr::FormatV(fmt, args);
  va_end(args);
  return std::string(text.CStr(), size_t(text.Length()));
}
