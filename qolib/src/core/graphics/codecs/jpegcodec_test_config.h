// Test view of the JPEG codec's library messages. Not for engine code.
#pragma once

#include "core/base/qotypes.h"

// Message code of the last library error or warning seen by a read or write (0: none
// since the last reset), whether a code was seen, and the number of warnings.
i32 QoJpegLastMessageCode();
bool QoJpegSawMessage(i32 code);
i32 QoJpegWarningCount();
// Image rows the library has decoded (rows filled in for data a file lacks do not count).
u64 QoJpegRowsDecoded();
// Clears the messages and the row count.
void QoJpegResetMessages();
