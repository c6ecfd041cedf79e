// Engine time has one home: while a platform exists, the engine clock (GetEngineTime)
// reads its platform data's GetTime.
#pragma once

class TPlatformData;

// Installs the platform data's time as the engine time source; null uninstalls it (the
// default source returns unless someone installed another meanwhile).
void InstallPlatformTime(TPlatformData* data);
