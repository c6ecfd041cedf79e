// The editor's window onto the engine: a scrolled window whose virtual size is the game
// resolution; the pane around it (canvaspane.h) holds its scroll bars and sets the view origin. It owns the engine's platform object, keeps the preview, and shows the
// frame the engine rendered into its memory back buffer.
#pragma once

#include <wx/scrolwin.h>

#include "preview.h"

class TPlatform;
class TPlatformData;
class TKestrixFrame;

// The platform data the entry point built before the toolkit started; the canvas's
// platform object takes it over.
extern TPlatformData* gPlatformData;

class TMGCanvas : public wxScrolledWindow {
 public:
  TMGCanvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
  ~TMGCanvas() override;

  void SetGameSize(int width, int height);
  // Starts the engine inside the canvas: platform, display at the game size, window
  // script start-up files, and the preview.
  void StartEngine(TKestrixFrame* frame);

  TAnimWindow* GetPreview() const { return mAnimWindow; }
  TPlatform* GetPlatform() const { return mPlatform; }
  int GetGameWidth() const { return mGameWidth; }
  int GetGameHeight() const { return mGameHeight; }
  // The game pixel shown at the canvas's top-left corner.
  wxPoint GetViewOrigin() const { return mViewOrigin; }
  void SetViewOrigin(int x, int y);
  void SetScrollOffset(int x, int y) {
    mScrollOffsetX = x;
    mScrollOffsetY = y;
  }
  // Where file dialogs start: the folder the open commands last stored, else the game's
  // asset folder beside the program.
  wxString GetOpenPath() const;
  // True once a paint has shown the engine's frame.
  bool HasDrawnFrame() const { return mDrawnFrame; }
  // The "Error in Lua" message box with the text, the preview held while it is open; the
  // canvas then remembers that an error was shown.
  void ShowLuaError(const wxString& text);
  bool HasShownLuaError() const { return mLuaErrorShown; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);
  void SendMouse(u32 type, const wxMouseEvent& event);

  TPlatform* mPlatform = nullptr;
  TKestrixFrame* mFrameWindow = nullptr;
  TAnimWindow* mAnimWindow = nullptr;  // the window manager's modal stack owns it
  wxString mDefaultOpenPath;
  wxPoint mViewOrigin{0, 0};
  int mScrollOffsetX = 0, mScrollOffsetY = 0;
  int mGameWidth = 800, mGameHeight = 600;
  bool mDrawnFrame = false;
  bool mLuaErrorShown = false;

  wxDECLARE_EVENT_TABLE();
};
