// Test configuration of the Direct3D stand-in (d3d.h): fault injection for the device
// calls whose errors the engine handles. The devices offered come from the adapter
// profile (ddraw_test_config.h). Not for engine code.
#pragma once

#include "platform/ddraw/d3d.h"

enum class TQoD3DCall {
  kEnumDevices,
  kEnumZBufferFormats,
  kEnumTextureFormats,
  kCreateDevice,
  kGetCaps,
  kBeginScene,
  kEndScene,
  kClear,
  kSetRenderTarget,
  kSetViewport,
  kSetTexture,
  kSetLight,
  kLightEnable,
  kDrawPrimitive,
  kDrawIndexedPrimitive,
};
// The next `count` calls (after `skip` good ones) return `result`; count < 0: all.
void QoD3DFail(TQoD3DCall call, HRESULT result, int count = 1, int skip = 0);
int QoD3DCalls(TQoD3DCall call);
// The triangles the devices' draw calls have taken to draw since the last reset.
unsigned long long QoD3DTriangles();
void QoD3DReset();
