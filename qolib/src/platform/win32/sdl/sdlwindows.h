// The SDL window backend: a game's real window. Top-level windows of the process (not
// foreign ones) show as SDL windows of their client size; SDL's events become the
// messages the system would post (winpost.h); finished frames are drawn through an
// SDL streaming texture, or the window surface where no renderer can be had.
// SDL's video belongs to the thread that selects the backend: its windows are made,
// changed and drawn there (frames presented from another thread wait for its next pump).
#pragma once

// Selects the SDL backend (the game entry point calls this); false, with the headless
// backend kept, when SDL's video cannot start.
bool QoWindowBackendUseSdl();
// Back to the headless backend; SDL windows are closed.
void QoWindowBackendUseHeadless();
