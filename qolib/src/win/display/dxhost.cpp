/*
 * Keeps the process-wide host pointer and implements the default answers behind it. DxHost()
 * returns the installed host or a built-in TDxHost, and DxCheck sends failed DirectX results
 * through whichever is current.
 */
#include "win/display/dxhost.h"

#include "core/base/dxerror.h"
#include "core/base/log.h"
#include "platform/ddraw/backend.h"
#include "platform/ddraw/desktop.h"
#include "platform/win32/winuser.h"

namespace {
TDxHost* gHost = nullptr;
}

TDxHost* DxHost() {
  // Built on the first call and kept until exit, so its settings and counters survive while
  // another host is installed.
  static TDxHost defaultHost;
  return gHost ? gHost : &defaultHost;
}

void SetDxHost(TDxHost* host) { gHost = host; }

TStr TDxHost::GetSetting(const TStr& key, const TStr& defaultValue) {
  auto it = mSettings.find(key);
  return it == mSettings.end() ? defaultValue : it->second;
}

void TDxHost::SetSetting(const TStr& key, const TStr& value) { mSettings[key] = value; }

int TDxHost::SystemMetric(TDxMetric metric) {
  switch (metric) {
    case kSmCxScreen: return GetSystemMetrics(SM_CXSCREEN);
    case kSmCyScreen: return GetSystemMetrics(SM_CYSCREEN);
    case kSmCxFrame: return GetSystemMetrics(SM_CXFRAME);
    case kSmCyFrame: return GetSystemMetrics(SM_CYFRAME);
    case kSmCxEdge: return GetSystemMetrics(SM_CXEDGE);
    case kSmCyEdge: return GetSystemMetrics(SM_CYEDGE);
    case kSmCyCaption: return GetSystemMetrics(SM_CYCAPTION);
  }
  return 0;
}

void TDxHost::InvalidateAllWindows() { InvalidateRect(nullptr, nullptr, TRUE); }

int TDxHost::DesktopCaps(int index) { return QoDesktopCaps(index); }

bool TDxHost::GetClientRectOnScreen(HWND window, RECT* out) { return QoWindowBackend()->GetClientRect(window, out); }

void TDxHost::MessageBox(const char* text, const char* caption, u32 flags) {
  // Nothing is shown on screen: the box is recorded and logged, so the caller is not blocked.
  mMessageBoxes.push_back(TBox{TStr(text), TStr(caption), flags});
  LogPrintf("%s: %s", caption, text);
}

void TDxHost::SwitchRenderTarget(IDirectDrawSurface7* current, IDirectDrawSurface7* surface) {
  // Counts requests, including those that return below without touching the device.
  ++mRenderTargetSwitches;
  IDirect3DDevice7* device = Device();
  if (!device || current == surface) return;
  device->SetRenderTarget(surface, 0);
  if (current) device->SetRenderTarget(current, 0);
}

HRESULT DxCheck(HRESULT hr, const char* unit, int line) {
  if (hr == DDERR_OUTOFVIDEOMEMORY) DxHost()->OnOutOfVideoMemory();
  // Wider than FAILED: a success code such as S_FALSE, which is 1, is logged too.
  if (hr != 0) LogDxError(hr, unit, line);
  return hr;
}
