// What the platform shell asks of graphics (win/shell/rendererseam.h and displayseam.h),
// answered by the renderer, its display handler, the JPEG-2000 codecs and the vector
// drawer, and the display's view of the platform shell. A program that runs the engine
// installs them before its platform exists. The first display set-up that leaves the
// display ready also makes and calibrates the vector drawer that text is drawn with; it
// goes with the renderer or with the seams.
#pragma once

void InstallGraphicsShellSeams();
void RemoveGraphicsShellSeams();
