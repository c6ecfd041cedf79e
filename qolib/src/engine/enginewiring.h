// The engine's own connections between its areas: the production answers of the
// platform shell's seams, the typed asset registry's getters and the display links.
// Linking the engine (the `qolib` target) installs them at static start-up; a program
// calls nothing. A test that swaps a fake into one of them calls InstallEngineWiring
// afterwards to put production back.
#pragma once

// Installs every production connection; calling it again changes nothing.
void InstallEngineWiring();
