// Test configuration of the D3DX stand-in (d3dx.h): fault injection. Which sizes and
// formats texture creation obtains follows the device (adapter profile). Not for engine code.
#pragma once

#include "platform/ddraw/d3dx.h"

enum class TQoD3DXCall { kInitialize, kCreateTexture, kLoadTextureFromMemory };
void QoD3DXFail(TQoD3DXCall call, HRESULT result, int count = 1, int skip = 0);
int QoD3DXCalls(TQoD3DXCall call);
void QoD3DXReset();
