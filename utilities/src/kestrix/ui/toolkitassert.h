// What the editor does with a failed assertion of the toolkit.
#pragma once

class wxString;

// Writes the assertion to the error stream as one "Kestrix-CRITICAL" line and returns: the
// editor goes on. The toolkit's own handler opens a window whose "Stop" ends the editor
// with its unsaved layers, and which holds every other window until it is answered.
void WriteToolkitAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                        const wxString& message);
