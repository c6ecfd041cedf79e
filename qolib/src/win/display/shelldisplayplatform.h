// The display's platform answered by the platform shell (TPlatform and its data), for
// programs that run the engine. Install it once a platform exists; tests install fakes.
#pragma once

void InstallShellDisplayPlatform();
void RemoveShellDisplayPlatform();
