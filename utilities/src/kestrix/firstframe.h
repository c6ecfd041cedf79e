// The moment a program's first frame is drawn, for the start-up benchmark: when the
// environment names a file in KESTRIX_FIRST_FRAME_FILE, the first call writes the
// monotonic clock and the process's processor time then, in nanoseconds ("<wall> <cpu>").
// The editor's canvas and the benchmark's bare peer program call it as their first paint
// ends; nothing else reads the variable.
#pragma once

constexpr const char* kFirstFrameFileVariable = "KESTRIX_FIRST_FRAME_FILE";

// Only the first call of a process writes; the file appears whole (the engine's safe
// writer), so a reader polling for it never sees half a line.
void NoteFirstFrame();
