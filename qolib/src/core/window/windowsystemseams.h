// The window system's answer to the platform shell (win/shell/windowsystemseam.h): the
// window manager the platform data owns, the window script, the root screen window and
// the flags the event poll and the cursor thread read. The engine installs it before its
// platform exists.
#pragma once

void InstallWindowSystemSeams();
void RemoveWindowSystemSeams();
