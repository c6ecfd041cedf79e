// The display handler's answer to what the device context and texture data ask of their
// host (dxhost.h): the handler's device, flags and broken mark, the engine settings and
// the platform's modes.
#pragma once

class TDXDisplayHandler;

void InstallHandlerHost(TDXDisplayHandler* handler);
void RemoveHandlerHost(TDXDisplayHandler* handler);
