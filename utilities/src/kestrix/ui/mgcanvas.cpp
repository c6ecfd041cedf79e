#include "mgcanvas.h"

#include <wx/dcclient.h>
#include <wx/rawbmp.h>

#include "backbuffer.h"
#include "canvasframe.h"
#include "core/graphics/renderer/renderer.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "lua/lib/lualib.h"
#include "platform/win32/winuser.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "win/shell/settings.h"

TPlatformData* gPlatformData = nullptr;

wxBEGIN_EVENT_TABLE(TMGCanvas, wxScrolledWindow)
  EVT_PAINT(TMGCanvas::OnPaint)
  EVT_ERASE_BACKGROUND(TMGCanvas::OnEraseBackground)
  EVT_LEFT_DOWN(TMGCanvas::OnLeftDown)
  EVT_LEFT_UP(TMGCanvas::OnLeftUp)
  EVT_LEFT_DCLICK(TMGCanvas::OnLeftDClick)
  EVT_RIGHT_DOWN(TMGCanvas::OnLeftDown)
  EVT_RIGHT_UP(TMGCanvas::OnLeftUp)
  EVT_MOTION(TMGCanvas::OnMotion)
  EVT_LEAVE_WINDOW(TMGCanvas::OnLeaveWindow)
wxEND_EVENT_TABLE()

TMGCanvas::TMGCanvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxScrolledWindow(parent, id, pos, size, style, "panel") {
  SetSizeHints(400, 300, 800, 600);
}

TMGCanvas::~TMGCanvas() {
  mAnimWindow = nullptr;
  TPlatform* platform = mPlatform;
  mPlatform = nullptr;
  delete platform;  // takes the platform data and the window manager's windows with it
}

void TMGCanvas::SetGameSize(int width, int height) {
  mGameWidth = width;
  mGameHeight = height;
  SetSizeHints(int(unsigned(width) / 2), int(unsigned(height) / 2), width, height);
  SetVirtualSize(width, height);
  SetScrollRate(1, 1);
  if (mAnimWindow) mAnimWindow->SetGameSize(width, height);
}

void TMGCanvas::StartEngine(TKestrixFrame* frame) {
  mFrameWindow = frame;
  SetSetting("ignorefilechars", "1");
  mPlatform = new TPlatform(gPlatformData);
  gPlatformData = nullptr;
  // The canvas's GTK window is entered into the platform's window table so that the
  // engine has a window to own its display; the table never destroys it.
  const wxSize client = GetClientSize();
  const RECT rect{0, 0, client.x, client.y};
  HWND window = QoRegisterForeignWindow(rect);
  mPlatform->GetData()->mWindow = window;
  mPlatform->GetData()->mHostWindow = window;
  if (TWindowManager* windows = mPlatform->GetWindowManager()) luaopen_string(windows->GetScript()->GetState());
  TRenderer::GetInstance();
  mPlatform->SetDisplayMode(mGameWidth, mGameHeight, false);
  if (TWindowManager* windows = mPlatform->GetWindowManager()) {
    FillGameScreen(*windows);
    windows->GetScript()->RunScript("style.lua");
    windows->GetScript()->RunScript("luasupport.lua");
    mAnimWindow = CreateAnimWindow(*windows, mGameWidth, mGameHeight);
  }
  mFrame = wxBitmap(mGameWidth, mGameHeight, 24);
}

bool TMGCanvas::CopyBackBuffer() {
  TBackBufferView back;
  if (!back.IsLocked()) return false;
  const int w = std::min(back.GetWidth(), mFrame.GetWidth());
  const int h = std::min(back.GetHeight(), mFrame.GetHeight());
  wxNativePixelData data(mFrame);
  if (!data) return false;
  wxNativePixelData::Iterator row(data);
  for (int y = 0; y < h; ++y) {
    wxNativePixelData::Iterator p = row;
    const u32* src = back.Row(y);
    for (int x = 0; x < w; ++x, ++p) {
      const u32 c = src[x];
      p.Red() = u8(c >> 16);
      p.Green() = u8(c >> 8);
      p.Blue() = u8(c);
    }
    row.OffsetY(data, 1);
  }
  return true;
}

void TMGCanvas::OnEraseBackground(wxEraseEvent&) {}

void TMGCanvas::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (!mPlatform) return;
  // Around the game screen: the window's own background.
  const wxSize client = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(GetBackgroundColour()));
  const int right = mGameWidth, bottom = mGameHeight;
  if (client.x > right) dc.DrawRectangle(right, 0, client.x - right, client.y);
  if (client.y > bottom) dc.DrawRectangle(0, bottom, std::min(client.x, right), client.y - bottom);
  dc.SetBrush(wxNullBrush);
  dc.SetPen(wxNullPen);
  TWindowManager* windows = mPlatform->GetWindowManager();
  if (windows) RenderCanvasFrame(*windows, mGameWidth, mGameHeight, mScrollOffsetX, mScrollOffsetY);
  // Even without a new frame the canvas shows what the back buffer holds.
  if (CopyBackBuffer()) dc.DrawBitmap(mFrame, 0, 0);
}

void TMGCanvas::SendMouse(u32 type, const wxMouseEvent& event) {
  if (!mPlatform) return;
  if (TWindowManager* windows = mPlatform->GetWindowManager()) windows->HandleEvent(CanvasMouseEvent(type, event.GetX(), event.GetY()));
}

void TMGCanvas::OnLeftDown(wxMouseEvent& event) {
  SendMouse(kEventMouseDown, event);
  event.Skip();  // the toolkit still moves the key focus to the canvas
}

void TMGCanvas::OnLeftUp(wxMouseEvent& event) {
  SendMouse(kEventMouseUp, event);
  Refresh(false);
}

void TMGCanvas::OnLeftDClick(wxMouseEvent&) {}

void TMGCanvas::OnMotion(wxMouseEvent& event) { SendMouse(kEventMouseMove, event); }

void TMGCanvas::OnLeaveWindow(wxMouseEvent& event) { event.Skip(); }
