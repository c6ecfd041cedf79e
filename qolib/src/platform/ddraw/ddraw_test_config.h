// Test configuration of the DirectDraw stand-in (ddraw.h): the adapter profile that
// enumeration, display modes, video memory, the desktop and the OS version answer from,
// and fault injection for every DirectDraw call whose error the engine handles.
// Not for engine code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ddraw/ddraw.h"

struct TQoDisplayMode {
  DWORD width;
  DWORD height;
  DWORD bits;
};

struct TQoAdapter {
  bool hasGuid = true;  // the default adapter is enumerated without an identifier anyway
  GUID guid{};
  std::string driver = "qosoft.drv";
  std::string description = "Qo Software Adapter";
  int64_t driverVersion = 0x0006000E000A0001LL;
  DWORD vendorId = 0x1AF4;
  DWORD deviceId = 0x0001;
  DWORD subSysId = 0;
  DWORD revision = 1;
  DWORD videoMemory = 256u << 20;  // total video memory in bytes
  DWORD monitorHz = 60;
  std::vector<TQoDisplayMode> modes;

  // Direct3D devices offered: a software device always; hardware rasterisation and
  // hardware transform and lighting when set.
  bool hwRasterization = true;
  bool hwTransformAndLight = true;
  DWORD renderDepths = DDBD_16 | DDBD_32;
  DWORD maxTextureWidth = 2048;
  DWORD maxTextureHeight = 2048;
  DWORD maxTextureAspect = 2048;
  bool squareTexturesOnly = false;
  bool pow2Textures = true;
  bool separateTextureMemories = false;
  bool specularGouraud = true;
  std::vector<DDPIXELFORMAT> textureFormats;  // EnumTextureFormats, in this order
  std::vector<DDPIXELFORMAT> zbufferFormats;  // EnumZBufferFormats, in this order
};

struct TQoDisplayProfile {
  std::vector<TQoAdapter> adapters;  // [0] is the default display device
  DWORD desktopWidth = 1280;
  DWORD desktopHeight = 1024;
  DWORD desktopBits = 32;
  int desktopColors = -1;  // colour-table size; -1 above 256 colours
};

// A profile with one capable adapter (modes 640x480 to 1280x1024 at 16 and 32 bits).
TQoDisplayProfile QoDefaultDisplayProfile();
TQoAdapter QoDefaultAdapter();
void QoDDrawSetProfile(const TQoDisplayProfile& profile);
const TQoDisplayProfile& QoDDrawProfile();

enum class TQoDDrawCall {
  kCreate,
  kEnumerate,
  kSetCooperativeLevel,
  kSetDisplayMode,
  kCreateSurface,
  kCreateClipper,
  kSetClipper,
  kGetDisplayMode,
  kQueryInterface,
  kLock,
  kUnlock,
  kBlt,
  kBltFast,
  kFlip,
  kGetFlipStatus,
  kGetDC,
  kAddAttachedSurface,
  kGetAttachedSurface,
  kTestCooperativeLevel,
  kRestoreAllSurfaces,
  kRestore,
  kGetDeviceIdentifier,
  kCreatePalette,
  kSetPalette,
  kWaitForVerticalBlank,
};
// The next `count` calls (after `skip` good ones) return `result`; count < 0: all.
void QoDDrawFail(TQoDDrawCall call, HRESULT result, int count = 1, int skip = 0);
int QoDDrawCalls(TQoDDrawCall call);

// Every surface alive becomes lost (as after another program took the display).
void QoDDrawLoseAllSurfaces();
int QoDDrawLiveSurfaces();
int QoDDrawLiveObjects();  // DirectDraw objects
// The bytes surfaces made on this thread allocated for their own pixels (a surface given
// its pixels at creation allocates none).
uint64_t QoSurfacePixelBytesOnThisThread();

// The default profile, no faults, call counts zero, the headless window backend.
void QoDDrawReset();
