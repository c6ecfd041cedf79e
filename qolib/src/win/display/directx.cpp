/*
 * Builds the Direct3D 7 device in one fixed sequence: display, device choice, z-buffer, device,
 * capability checks, adapter record. Create takes the mutex and CreateLocked does the work,
 * starting each attempt by releasing the previous one. The two enumeration callbacks write their
 * choice into the context they are given, and the following steps read it from there. Some
 * failures also set member flags that outlive the attempt and change how the next one runs, so a
 * caller can try again with other arguments.
 */
#include "win/display/directx.h"

#include <cstring>

#include "core/base/guid.h"
#include "core/base/log.h"
#include "platform/ddraw/desktop.h"
#include "platform/win32/handleapi.h"
#include "platform/win32/synchapi.h"
#include "platform/win32/sysinfoapi.h"
#include "win/display/dxcursor.h"
#include "win/display/dxhost.h"

namespace {

constexpr const char* kUnit = "directx.cpp";

HRESULT Check(HRESULT hr, int line) { return DxCheck(hr, kUnit, line); }

// Holds the context's mutex for a scope.
class TMutexHold {
 public:
  // mHeld records whether the destructor has anything to release; a null mutex is not waited on.
  explicit TMutexHold(HANDLE mutex) : mMutex(mutex), mHeld(mutex && WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0) {}
  ~TMutexHold() {
    if (mHeld) ReleaseMutex(mMutex);
  }

 private:
  HANDLE mMutex;
  bool mHeld;
};

int gVistaState = 0;  // 0 unknown, 1 no, 2 yes
int gXPState = 0;

// Leaves 0.0 when the query fails, so both version tests then answer no.
void VersionOf(DWORD* major, DWORD* minor) {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof info);
  // GetVersionExA needs the structure's size filled in beforehand and fails without it.
  info.dwOSVersionInfoSize = sizeof info;
  *major = *minor = 0;
  if (GetVersionExA(&info)) {
    *major = info.dwMajorVersion;
    *minor = info.dwMinorVersion;
  }
}

}  // namespace

bool IsWindowsVistaOrLater() {
  if (gVistaState == 0) {
    DWORD major, minor;
    VersionOf(&major, &minor);
    gVistaState = major >= 6 ? 2 : 1;
  }
  return gVistaState == 2;
}

bool IsWindowsXPOrLater() {
  if (gXPState == 0) {
    DWORD major, minor;
    VersionOf(&major, &minor);
    // Version 5.0 is Windows 2000 and answers no; 5.1 is XP and answers yes.
    gXPState = ((major == 5 && minor != 0) || major >= 6) ? 2 : 1;
  }
  return gXPState == 2;
}

TStr HexDump(const void* bytes, i32 length) {
  static const char kDigits[] = "0123456789ABCDEF";
  TStr out("");
  if (length <= 0 || !bytes) return out;
  const u8* p = static_cast<const u8*>(bytes);
  for (i32 i = 0; i < length; ++i) {
    // The high half of the byte goes first, so 0x3F becomes "3F".
    out.Append(kDigits[p[i] >> 4]);
    out.Append(kDigits[p[i] & 15]);
  }
  return out;
}

// Device enumeration: the first hardware transform-and-lighting device, else the last
// accepted one.
HRESULT ChooseDevice(char*, char*, D3DDEVICEDESC7* desc, void* context) {
  TDXContext* self = static_cast<TDXContext*>(context);
  DWORD required;
  // Relies on the display mode having been read before the enumeration starts. The device must be
  // able to render at that depth: a 16-bit mode asks for DDBD_16.
  switch (self->mDisplayMode.ddpfPixelFormat.dwRGBBitCount) {
    case 8: required = DDBD_8; break;
    case 16: required = DDBD_16; break;
    case 24: required = DDBD_24; break;
    default: required = DDBD_32; break;
  }
  const bool hardware = (desc->dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
  // Software rasterisers are passed over unless the host runs in ActiveX mode.
  if (!hardware && !DxHost()->IsActiveXMode()) return D3DENUMRET_OK;
  if (!(desc->dwDeviceRenderBitDepth & required) || !(desc->dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB))
    return D3DENUMRET_OK;
  self->mDeviceDesc = *desc;
  self->mHardwareDevice = hardware;
  // Cancelling ends the enumeration, so no later device can overwrite this one. Any other accepted
  // device is replaced by the next accepted one.
  if (hardware && (desc->dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) return D3DENUMRET_CANCEL;
  return D3DENUMRET_OK;
}

// The first z-buffer format without stencil and of at least 16 bits.
HRESULT ChooseZBufferFormat(DDPIXELFORMAT* format, void* context) {
  TDXContext* self = static_cast<TDXContext*>(context);
  // The flags are compared for equality, not tested as a bit, because a format with stencil
  // carries DDPF_STENCILBUFFER beside DDPF_ZBUFFER.
  if (format->dwFlags == DDPF_ZBUFFER && format->dwZBufferBitDepth >= 16) {
    self->mZBufferFormat = *format;
    return D3DENUMRET_CANCEL;
  }
  return D3DENUMRET_OK;
}

TDXContext::TDXContext() {
  std::memset(&mDeviceDesc, 0, sizeof mDeviceDesc);
  std::memset(&mDisplayMode, 0, sizeof mDisplayMode);
  std::memset(&mZBufferFormat, 0, sizeof mZBufferFormat);
  ReadDesktop();
  u32 words[4];
  GenerateGuid(words);
  // The name is built from a fresh GUID, so that contexts do not end up sharing one named mutex.
  TStr name = TStr::Format("TDXContextMouseMutex:%x:%x:%x:%x", words[0], words[1], words[2], words[3]);
  mMutex = CreateMutexA(nullptr, FALSE, name.CStr());
}

TDXContext::~TDXContext() {
  Release();
  if (mMutex) CloseHandle(mMutex);
}

// NUMCOLORS is -1 for a desktop of more than 8 bits per pixel, the value CreateLocked tests for.
void TDXContext::ReadDesktop() {
  mDesktopWidth = DxHost()->DesktopCaps(HORZRES);
  mDesktopHeight = DxHost()->DesktopCaps(VERTRES);
  mDesktopColors = DxHost()->DesktopCaps(NUMCOLORS);
}

// These values last until the next Create, which reads the desktop again.
void TDXContext::SetDesktopMode(i32 colors, i32 width, i32 height) {
  mDesktopColors = colors;
  mDesktopWidth = width;
  mDesktopHeight = height;
}

// The window's frame counts too: with positive metrics, an 800-wide picture does not fit an
// 800-wide desktop.
bool TDXContext::IsDesktopTooSmall(i32 width, i32 height) const {
  TDxHost* host = DxHost();
  return mDesktopWidth < width + host->SystemMetric(kSmCxFrame) + host->SystemMetric(kSmCxEdge) ||
         mDesktopHeight <
             height + host->SystemMetric(kSmCyCaption) + host->SystemMetric(kSmCyFrame) + host->SystemMetric(kSmCyEdge);
}

// Goes from the dependent objects to their base: device, Direct3D, then the display's surfaces.
// The pointers are cleared, so a repeated call finds nothing left to release here.
void TDXContext::Release() {
  if (mDevice) mDevice->Release();
  mDevice = nullptr;
  if (mDirect3D) mDirect3D->Release();
  mDirect3D = nullptr;
  // The mode is restored while the display still has its DirectDraw object.
  mDisplay.RestoreDesktopMode();
  mDisplay.ReleaseAll();
  DxHost()->InvalidateAllWindows();
}

void TDXContext::ResetMouse() {
  if (mCursor) {
    mCursor->ResetMouse();
    return;
  }
  TMutexHold hold(mMutex);
  mDisplay.RefreshWindowRect();
}

HRESULT TDXContext::ClearZBuffer(u32 flags) {
  if (!mDevice) return E_POINTER;
  // No rectangles means the whole viewport; depth 1.0 is the far end of the range.
  return Check(mDevice->Clear(0, nullptr, flags, 0, 1.0f, 0), __LINE__);
}

bool TDXContext::Create(HWND window, bool fullScreen, i32 width, i32 height, i32 depth, u32 options) {
  TDxHost* host = DxHost();
  // Inside an external parent only a window is possible, so an earlier shortage of video memory is
  // forgotten; otherwise CreateLocked would refuse at once.
  if (host->HasExternalParentWindow()) {
    fullScreen = false;
    mWindowedOutOfVideoMemory = false;
  }
  // Held for the whole rebuild. ResetMouse may take it again on this thread, which a Win32 mutex
  // allows.
  TMutexHold hold(mMutex);
  return CreateLocked(window, fullScreen, width, height, depth, options);
}

// Most failures leave what was already built in place until the next Release, so GetDevice being
// null does not mean that the display is closed.
bool TDXContext::CreateLocked(HWND window, bool fullScreen, i32 width, i32 height, i32 depth, u32 options) {
  TDxHost* host = DxHost();
  const bool activeX = host->IsActiveXMode();
  Release();
  ReadDesktop();
  if (!activeX && IsDesktopTooSmall(width, height) && !fullScreen) return false;
  // A palette desktop with 256 colours can only go full screen; with 16 or fewer neither way is
  // tried.
  if (mDesktopColors != -1) {
    if (mDesktopColors <= 16) {
      mPaletteTooSmall = true;
      return false;
    }
    if (!fullScreen) return false;
  }
  // Once a window has run out of video memory, later windowed attempts stop here without opening
  // anything.
  if (mWindowedOutOfVideoMemory && !fullScreen) return false;

  // 7. The display.
  i32 w = width, h = height;
  if (activeX) {
    // Adding 0.5 rounds to the nearest pixel: 333 at a scale of 1.5 is 499.5 and becomes 500.
    w = i32(f32(width) * host->ViewportScale() + 0.5f);
    h = i32(f32(height) * host->ViewportScale() + 0.5f);
  }
  HRESULT hr = fullScreen ? mDisplay.OpenFullScreen(window, DWORD(width), DWORD(height), DWORD(depth), options)
                          : mDisplay.OpenWindowed(window, mClipWindow, DWORD(w), DWORD(h), mBackBufferInVideoMemory, options);
  if (FAILED(hr)) {
    if (!fullScreen && hr == DDERR_OUTOFVIDEOMEMORY) mWindowedOutOfVideoMemory = true;
    Check(hr, __LINE__);
    return false;
  }
  IDirectDraw7* dd = mDisplay.GetDirectDraw();
  std::memset(&mDisplayMode, 0, sizeof mDisplayMode);
  mDisplayMode.dwSize = sizeof mDisplayMode;
  dd->GetDisplayMode(&mDisplayMode);
  hr = dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&mDirect3D));
  if (FAILED(hr)) {
    mDirect3D = nullptr;
    Check(hr, __LINE__);
    return false;
  }
  // 10. The device.
  mHardwareDevice = false;
  std::memset(&mDeviceDesc, 0, sizeof mDeviceDesc);
  // The callback runs before EnumDevices returns, so the chosen device can be tested on the next
  // line.
  mDirect3D->EnumDevices(&ChooseDevice, this);
  if (!mHardwareDevice && !activeX) {
    LogPrintf("TDXContext::Create failed! Could not find a hardware renderer.");
    return false;
  }
  // 11-13. The z-buffer.
  std::memset(&mZBufferFormat, 0, sizeof mZBufferFormat);
  mDirect3D->EnumZBufferFormats(mDeviceDesc.deviceGUID, &ChooseZBufferFormat, this);
  // The z-buffer has to be in the kind of memory the device renders from: video memory for
  // hardware, system memory for software.
  DDSCAPS2 zcaps{DDSCAPS_ZBUFFER | (mHardwareDevice ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY), 0, 0, 0};
  CDisplaySurface* zbuffer = nullptr;
  hr = mDisplay.CreateDisplaySurface(&zbuffer, DWORD(w), DWORD(h), &mZBufferFormat, &zcaps);
  if (FAILED(hr)) {
    if (hr == DDERR_OUTOFVIDEOMEMORY && !fullScreen) mWindowedOutOfVideoMemory = true;
    Check(hr, __LINE__);
    return false;
  }
  // Attached before CreateDevice, since the device takes its depth buffer from the render target.
  // A failure here is reported but does not stop the creation.
  hr = mDisplay.GetBackBuffer()->AddAttachedSurface(zbuffer->GetSurface());
  if (FAILED(hr)) Check(hr, __LINE__);
  delete zbuffer;  // the attachment keeps the z-buffer
  // 14.
  hr = mDirect3D->CreateDevice(mDeviceDesc.deviceGUID, mDisplay.GetBackBuffer(), &mDevice);
  if (FAILED(hr)) {
    mDevice = nullptr;
    // The next windowed attempt passes this flag to OpenWindowed and so asks for a back buffer in
    // video memory.
    if (hr == D3DERR_SURFACENOTINVIDMEM) mBackBufferInVideoMemory = true;
    else if (hr == DDERR_NOPALETTEATTACHED) mDesktopColors = 32;
    else Check(hr, __LINE__);
    return false;
  }
  ResetMouse();
  // 16. 1024 x 1024 textures.
  D3DDEVICEDESC7 caps;
  std::memset(&caps, 0, sizeof caps);
  mDevice->GetCaps(&caps);
  if (caps.dwMaxTextureWidth < 1024 || caps.dwMaxTextureHeight < 1024) {
    LogPrintf("TDXContext::Create - context does not support 1024x1024 textures! Failing!");
    // Here a working device exists already, so it is given back at once.
    Release();
    return false;
  }
  DDCAPS ddcaps;
  std::memset(&ddcaps, 0, sizeof ddcaps);
  ddcaps.dwSize = sizeof ddcaps;
  dd->GetCaps(&ddcaps, nullptr);
  // 18. The adapter's identity.
  DDDEVICEIDENTIFIER2 id;
  std::memset(&id, 0, sizeof id);
  dd->GetDeviceIdentifier(&id, 0);
  // The 16-byte GUID is printed as four 32-bit words.
  const u32* g = reinterpret_cast<const u32*>(&id.guidDeviceIdentifier);
  TStr text = TStr::Format(
      "Device identifier:  \n  Driver: '%s'\n  Description: '%s'\n  Version: %x:%x\n  Vendor ID: %x (%d)\n  Device ID: "
      "%x (%d)\n  SubSys:  : %x (%d)\n  Revision:  %x (%d)\n  GUID:      %x:%x:%x:%x\n",
      id.szDriver, id.szDescription, unsigned(id.liDriverVersion.HighPart), unsigned(id.liDriverVersion.LowPart),
      unsigned(id.dwVendorId), int(id.dwVendorId), unsigned(id.dwDeviceId), int(id.dwDeviceId),
      unsigned(id.dwSubSysId), int(id.dwSubSysId), unsigned(id.dwRevision), int(id.dwRevision), g[0], g[1], g[2], g[3]);
  LogPrintf("%s", text.CStr());
  // Text is appended, not replaced, so a 16-bit retry or a later Create adds another block.
  mDeviceInfo.Append(text);
  // 19. Work-arounds for a few chips.
  const TStr description(id.szDescription);
  if (description.Find(TStr("Intel")) >= 0) {
    // The spaces are part of the match: " 965 " finds a separate "965" but not "965GM". One hit is
    // enough.
    for (const char* chip : {"82810E", "82945", "82845", " 915", " 965 "}) {
      if (description.Find(TStr(chip)) >= 0) {
        host->SetSetting(TStr("brokenindexedverts"), TStr("1"));
        break;
      }
    }
  }
  if (description == TStr("SiS Mirage 3 Graphics")) host->SetLowMemoryChip(true);
  // 20. A second attempt at 16 bits for a chip short of memory.
  if (host->IsEnabled(TStr("largevramusage")) && host->IsLowMemoryChip() && IsWindowsVistaOrLater() &&
      !host->IsHostWindowMode() && !activeX && depth > 16) {
    host->SetForced16Bit();
    // Calls CreateLocked because the mutex is already held; its Release drops the device just
    // made. Depth 16 fails the test above, so there is no third round.
    return CreateLocked(window, fullScreen, width, height, 16, options);
  }
  mDeviceInfo.Append(TStr::Format("DDCAPS: %s\n", HexDump(&ddcaps, sizeof ddcaps).CStr()));
  mDeviceInfo.Append(TStr::Format("D3DDESC: %s\n", HexDump(&mDeviceDesc, sizeof mDeviceDesc).CStr()));
  return true;
}
