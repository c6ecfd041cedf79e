#include "mgcanvas.h"

#include <wx/dcclient.h>
#include <wx/msgdlg.h>

#include "backbuffer.h"
#include "canvasframe.h"
#include "configkeys.h"
#include "firstframe.h"
#include "kestrixframe.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "lua/lib/lualib.h"
#include "messagebox.h"
#include "platform/win32/winuser.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "win/shell/settings.h"
#include "windowblit.h"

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

wxString TMGCanvas::GetOpenPath() const { return ReadOpenFolder(mDefaultOpenPath); }

void TMGCanvas::SetGameSize(int width, int height) {
  mGameWidth = width;
  mGameHeight = height;
  SetSizeHints(int(unsigned(width) / 2), int(unsigned(height) / 2), width, height);
  SetVirtualSize(width, height);
  SetScrollRate(1, 1);
  if (mAnimWindow) mAnimWindow->SetGameSize(width, height);
}

void TMGCanvas::SetViewOrigin(int x, int y) {
  if (mViewOrigin == wxPoint(x, y)) return;
  mViewOrigin = wxPoint(x, y);
  Refresh(false);
}

void TMGCanvas::StartEngine(TKestrixFrame* frame) {
  mFrameWindow = frame;
  SetSetting("ignorefilechars", "1");
  mPlatform = new TPlatform(gPlatformData);
  gPlatformData = nullptr;
  // The canvas's GTK window is entered into the platform's window table: it is the
  // engine's window, its host window and the window the display renders for (the canvas
  // copies each frame into it). The table never destroys it.
  const wxSize client = GetClientSize();
  const RECT rect{0, 0, client.x, client.y};
  HWND window = QoRegisterForeignWindow(rect);
  mPlatform->GetData()->mWindow = window;
  mPlatform->GetData()->mHostWindow = window;
  if (TWindowManager* windows = mPlatform->GetWindowManager()) luaopen_string(windows->GetScript()->GetState());
  OpenCanvasDisplay(*mPlatform, mGameWidth, mGameHeight);
  TWindowManager* windows = mPlatform->GetWindowManager();
  const wxString exeFolder = wxString::FromUTF8(mPlatform->GetData()->mExeFolder.CStr());
  mDefaultOpenPath = exeFolder + "assets/";
  if (windows) {
    windows->GetScript()->RunScript("style.lua");
    windows->GetScript()->RunScript("luasupport.lua");
    mAnimWindow = CreateAnimWindow(*windows, mGameWidth, mGameHeight);
    RegisterCanvasScriptFunctions(*windows);
  }
}

void TMGCanvas::ShowLuaError(const wxString& text) {
  mLuaErrorShown = true;
  const bool wasInDialog = mFrameWindow && mFrameWindow->BeginDialog();
  ShowMessageBox(text, "Error in Lua", wxOK | wxICON_ERROR | wxCENTRE, this);
  if (mFrameWindow) mFrameWindow->SetInDialog(wasInDialog);
}

void TMGCanvas::OnEraseBackground(wxEraseEvent&) {}

void TMGCanvas::OnPaint(wxPaintEvent&) {
  const wxRect box = GetUpdateRegion().GetBox();
  int x = box.x, y = box.y, w = box.width, h = box.height;
  wxPaintDC dc(this);
  // The next tick waits for this paint; it is set up once the toolkit is idle again.
  if (mFrameWindow) mFrameWindow->CanvasPainted();
  if (!mPlatform) return;
  // Around the game screen: the window's own background, without the engine.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(GetBackgroundColour()));
  if (x + w - 1 > mGameWidth - 1) {
    dc.DrawRectangle(std::max(x, mGameWidth), y, w, h);
    w = mGameWidth - x;
  }
  if (y + h - 1 > mGameHeight - 1) {
    dc.DrawRectangle(x, std::max(y, mGameHeight), w, h);
    h = mGameHeight - y;
  }
  dc.SetBrush(wxNullBrush);
  dc.SetPen(wxNullPen);
  if (w <= 0 || h <= 0) return;
  if (TWindowManager* windows = mPlatform->GetWindowManager())
    RenderCanvasFrame(*windows, mGameWidth, mGameHeight, mScrollOffsetX, mScrollOffsetY);
  // Even without a new frame the canvas shows what the back buffer holds.
  TBackBufferView back;
  BlitToWindow(static_cast<cairo_t*>(dc.GetImpl()->GetCairoContext()), back, x, y, w, h);
  mDrawnFrame = true;
  NoteFirstFrame();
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
