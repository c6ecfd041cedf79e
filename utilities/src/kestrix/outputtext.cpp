/*
 * Passes text to one process-wide writer; until one is installed, text is dropped.
 */
#include "outputtext.h"

namespace {

void (*gOutputWriter)(const std::string&) = nullptr;

}  // namespace

void OutputText(const std::string& text) {
  if (gOutputWriter) gOutputWriter(text);
}

void SetOutputWriter(void (*writer)(const std::string&)) { gOutputWriter = writer; }
