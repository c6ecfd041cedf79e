// The platform shell's view of the display (win/shell/displayseam.h), answered by the
// renderer's display handler. Installed by the program that runs the engine.
#pragma once

void InstallRendererDisplaySeam();
void RemoveRendererDisplaySeam();
