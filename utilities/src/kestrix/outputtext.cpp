#include "outputtext.h"

#include "commandlimit.h"

namespace {

void (*gOutputWriter)(const std::string&) = nullptr;

}  // namespace

void OutputText(const std::string& text) {
  // The Output pane's work is no script's, as the page's and the other panes' is not.
  const TCommandLimit::TPause writing;
  if (gOutputWriter) gOutputWriter(text);
}

void SetOutputWriter(void (*writer)(const std::string&)) { gOutputWriter = writer; }
