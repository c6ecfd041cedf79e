// Test configuration of the clipboard stand-in (winclipboard.h). Not for engine code.
#pragma once

// While busy, OpenClipboard fails (ERROR_ACCESS_DENIED), as when another program has it
// open.
void QoClipboardSetBusy(bool busy);
