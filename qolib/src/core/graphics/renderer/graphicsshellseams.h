// What the platform shell asks of graphics (win/shell/rendererseam.h and displayseam.h),
// answered by the renderer, its display handler, the JPEG-2000 codecs and the vector
// drawer, and the display's view of the platform shell. The engine wiring installs them
// at start-up; a test that removes them puts them back before the next platform. The first display set-up that leaves the
// display ready also makes and calibrates the vector drawer that text is drawn with; it
// goes with the renderer or with the seams.
#pragma once

void InstallGraphicsShellSeams();
void RemoveGraphicsShellSeams();
