/*
 * Plays a movie through a control made by a replaceable factory, and gives display, cursor and
 * mouse back afterwards. Start hides the cursor, makes the control, checks its version and loads
 * the movie; it suspends the window manager only when all of that has worked. Stop undoes these
 * steps and also runs from the destructor. Both share one TFlashHostData, whose control pointer is
 * set after Start only while a movie is up. With the built-in factory Start gives up before it
 * asks for a control.
 */
#include "core/window/flashhost.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/stringtable.h"
#include "core/window/flashcontrol.h"
#include "core/window/screen.h"
#include "core/window/windowhost.h"
#include "core/window/windowmanager.h"
#include "win/display/dxdisplayhandler.h"
#include "win/shell/platform.h"
#include "win/shell/settings.h"

namespace {

// The engine's factory: the control does not exist on this platform.
class TMissingFlashControl : public TFlashControlFactory {
 public:
  bool IsAvailable() override { return false; }
  TFlashControl* Create(i32, i32, bool) override { return nullptr; }
};

TMissingFlashControl gMissingControl;
TFlashControlFactory* gFactory = nullptr;

constexpr i32 kMaxPath = 260;

bool IsDxBroken() { return IsEnabled("dxbroken"); }

void ResetDisplayMouse() {
  if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->ResetMouse();
}

// The main window's client size: the display the window manager's screen covers.
void GetClientSize(i32* width, i32* height) {
  TWindowManager* manager = TWindowManager::GetInstance();
  TModalWindow* screen = manager ? manager->GetScreen() : nullptr;
  // Without a window manager or a screen window the host's viewport stands in, so a size is found
  // either way.
  const TRect r = screen ? screen->GetRect() : GetWindowHost().GetViewport();
  *width = r.GetWidth();
  *height = r.GetHeight();
}

// The full path of a file that exists; empty when there is none.
TStr ExistingFullPath(const std::string& name) {
  // The error_code overloads turn a failed lookup into an empty result instead of an exception; a
  // directory of that name is refused too.
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(name, error);
  if (error || !std::filesystem::is_regular_file(full, error)) return TStr();
  return TStr(full.string().c_str());
}

}  // namespace

// Only the pointer is kept and nothing here deletes it, so an installed factory must stay alive
// until it is replaced.
void SetFlashControlFactory(TFlashControlFactory* factory) { gFactory = factory; }
TFlashControlFactory& GetFlashControlFactory() { return gFactory ? *gFactory : gMissingControl; }

i32 TFlashHostData::GetFlashVersion() {
  i32 word = 0;
  if (!mControl || !mControl->GetVersionWord(&word)) return 0;
  // For example, a word of 0x00090073 gives 9: the shift leaves 0x0009 and the mask keeps its low
  // byte.
  return (word >> 16) & 0xff;
}

TFlashHost::TFlashHost(const char* movieName) : mMovieName(movieName ? movieName : "") {
  // Recorded here already because the destructor calls Stop, which puts this value back even if
  // Start never ran.
  mData.mCursorWasShown = GetWindowHost().IsCursorShown();
}

TFlashHost::~TFlashHost() { Stop(); }

bool TFlashHost::Start(bool loop, bool translate, bool allowInput) {
  if (IsDxBroken()) return false;
  TWindowHost& host = GetWindowHost();
  // Read before the cursor is hidden; the failure paths below and Stop restore this value, not
  // simply a visible cursor.
  mData.mCursorWasShown = host.IsCursorShown();
  host.ShowCursor(false);
  TFlashControlFactory& factory = GetFlashControlFactory();
  if (!factory.IsAvailable() || IsDxBroken()) {
    host.ShowCursor(mData.mCursorWasShown);
    return false;
  }
  GetClientSize(&mData.mWidth, &mData.mHeight);
  i32 required = translate ? 6 : 4;
  // The setting can raise the required version but not lower it: with translate, "5" leaves 6 in
  // force and "8" makes it 8. Text that is not a number counts as 0 and changes nothing.
  const TStr setting = GetSetting("flashmajorversion", "");
  if (!setting.IsEmpty()) {
    const i32 configured = std::atoi(setting.CStr());
    if (configured > required) required = configured;
  }
  bool result = false;
  mData.mControl = factory.Create(mData.mWidth, mData.mHeight, allowInput);
  // A failed version call yields 0, which is below any requirement, so such a control is refused
  // before a movie is loaded.
  if (mData.mControl && mData.GetFlashVersion() >= required) result = LoadMovie(loop, translate);
  // Stop takes a non-null control as proof that a movie was up, so a control that did not get that
  // far must be deleted and cleared here.
  if (!result) {
    delete mData.mControl;
    mData.mControl = nullptr;
  }
  mData.mInputHooked = false;
  if (result) {
    TWindowManager* manager = TWindowManager::GetInstance();
    if (manager) manager->SetSuspended(true);
    if (allowInput) {
      mData.mInputHooked = true;
      if (manager) manager->SetMouseBlocked(true);
    }
    // The movie's window must be seen over the display.
    if (TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance()) handler->FlipToGDISurface();
  } else {
    host.ShowCursor(mData.mCursorWasShown);
  }
  // Asked once more with the movie up; Stop then also lifts the suspension and the mouse block set
  // above.
  if (IsDxBroken()) {
    Stop();
    return false;
  }
  return result;
}

bool TFlashHost::LoadMovie(bool loop, bool translate) {
  const std::string name = mMovieName.CStr();
  const std::string inAssets = "assets/" + name;
  // The limit leaves room for a terminating zero: "assets/" takes 7 characters, so a name of 252
  // still passes and one of 253 fails, before the bare name is tried.
  if (static_cast<i32>(inAssets.size()) >= kMaxPath) return false;
  TStr full = ExistingFullPath(inAssets);
  if (full.IsEmpty()) full = ExistingFullPath(name);
  if (full.IsEmpty()) return false;
  TFlashControl* control = mData.mControl;
  if (!control->PutText("Movie", full) || !control->PutBool("Loop", loop)) return false;
  if (!translate) return true;
  // The movie is halted while its variables are set and plays on only afterwards, so it does not
  // run ahead of its texts.
  if (!control->CallMethod("Stop", nullptr, nullptr, nullptr)) return false;
  SetTextVariables();
  return control->CallMethod("Play", nullptr, nullptr, nullptr);
}

void TFlashHost::SetTextVariables() {
  TFlashControl* control = mData.mControl;
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
  // Without a string table the variables the movie lists are still set, to empty text.
  auto textOf = [strings](const TStr& label) { return strings ? strings->GetString(label) : TStr(); };
  TStr names;
  if (control->CallMethod("GetVariable", "textvarnames", nullptr, &names)) {
    // Each name ends with ";"; a last name without one is not a name.
    const std::string list = names.CStr();
    size_t start = 0;
    // "title;start;rest" sets title and start and drops rest. Each name serves both as the movie
    // variable and as the label looked up.
    for (size_t end = list.find(';'); end != std::string::npos; end = list.find(';', start)) {
      const TStr variable(list.substr(start, end - start).c_str());
      control->CallMethod("SetVariable", variable.CStr(), textOf(variable).CStr(), nullptr);
      start = end + 1;
    }
  }
  if (!strings) return;
  std::vector<TStr> labels;
  strings->SetFlashVariables(labels);
  for (const TStr& label : labels) {
    // The prefix must open the label and is cut from the variable's name only: "FLASH_TITLE" fills
    // the variable TITLE with the text of "FLASH_TITLE".
    if (label.Find("FLASH_") != 0) continue;
    const TStr variable(label.CStr() + 6);
    control->CallMethod("SetVariable", variable.CStr(), textOf(label).CStr(), nullptr);
  }
}

void TFlashHost::Stop() {
  TWindowManager* manager = TWindowManager::GetInstance();
  // Remembered now because the pointer is cleared before the repaint below needs the answer.
  const bool wasShown = mData.mControl != nullptr;
  if (wasShown) {
    delete mData.mControl;
    mData.mControl = nullptr;
    if (manager) manager->SetSuspended(false);
  }
  ResetDisplayMouse();
  // A movie covered the display: paint the screen's background over it at once. Without
  // one there is nothing to cover, and a frame presented here would only flicker.
  TScreen* screen = manager ? WindowCast<TScreen>(manager->GetScreen()) : nullptr;
  if (wasShown && screen) {
    TWindowHost& host = GetWindowHost();
    if (host.BeginDraw()) {
      host.DrawRect(screen->GetRect(), screen->GetBackgroundColor());
      host.EndDraw(true);
    }
  }
  ResetDisplayMouse();
  // Lifted only if this host set the block; clearing the flag keeps a second Stop from touching it
  // again.
  if (mData.mInputHooked && manager) manager->SetMouseBlocked(false);
  mData.mInputHooked = false;
  GetWindowHost().ShowCursor(mData.mCursorWasShown);
}

bool TFlashHost::IsPlaying() {
  bool playing = false;
  if (!mData.mControl || !mData.mControl->GetBool("Playing", &playing)) return false;
  return playing;
}
