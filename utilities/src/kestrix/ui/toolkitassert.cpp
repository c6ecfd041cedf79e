#include "toolkitassert.h"

#include <wx/string.h>

#include <cstdio>

void WriteToolkitAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                        const wxString& message) {
  // One write of the whole line: an assertion may fail on another thread at the same time.
  const wxString text = wxString::Format("Kestrix-CRITICAL: the toolkit's assertion \"%s\" failed in %s() at %s:%d: %s\n",
                                         condition, function, file, line, message);
  const wxScopedCharBuffer bytes = text.utf8_str();
  std::fwrite(bytes.data(), 1, bytes.length(), stderr);
  std::fflush(stderr);
}
