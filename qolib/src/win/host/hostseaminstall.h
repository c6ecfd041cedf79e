// Host integration's answer to the platform shell (win/shell/hostseam.h): the game state,
// its handlers, handler libraries and the portal link. The engine installs it before its
// platform exists.
#pragma once

void InstallHostSeam();
