/*
 * Handles keys, closing and focus for a modal window. OnKeyDown looks a key up among the hot keys
 * and presses the button named there, while OnChar sends Enter and Escape to the default or cancel
 * button found in the subtree. A close message is passed to the window manager by name, and the
 * destructor posts a notice of the deletion. The window also remembers which child should get the
 * focus and which children fill the screen.
 */
#include "core/window/modalwindow.h"

#include "core/base/log.h"
#include "core/window/message.h"
#include "core/window/windowbutton.h"
#include "core/window/windowmanager.h"

namespace {

// The visible default and cancel buttons of a subtree, depth first, front to back.
class TFindDefault : public TWindowSpider {
 public:
  // Until both kinds are found a later match replaces an earlier one. A hidden button is not
  // taken, but its children are still searched.
  bool Visit(TWindow* window) override {
    if (TWindowButton* button = WindowCast<TWindowButton>(window); button && button->IsVisible()) {
      if (button->IsDefaultButton()) mDefault = button;
      if (button->IsCancelButton()) mCancel = button;
      if (mDefault && mCancel) return false;
    }
    window->ApplySpider(*this, false);
    // Tested again because the nested walk may have completed the pair, and its own result is not
    // used.
    return !(mDefault && mCancel);
  }
  TWindowButton* mDefault = nullptr;
  TWindowButton* mCancel = nullptr;
};

constexpr u8 kEnter = 13, kEscape = 27;

}  // namespace

// Writes the modifiers in one fixed order so that different spellings meet at the same key:
// "Control-Shift-x" becomes "shift-ctrl-X" and "@q" becomes "@Q". The last character is the key
// itself.
TStr NormalizeHotKey(TStr text) {
  TStr k = text;
  k.ToLower();
  TStr r;
  if (k.Length() > 1 && k.CharAt(0) == '@') {
    r = "@";
  } else {
    if (k.Find("shift-") >= 0) r += "shift-";
    if (k.Find("ctrl-") >= 0 || k.Find("control-") >= 0) r += "ctrl-";
    if (k.Find("alt-") >= 0) r += "alt-";
  }
  if (k.IsEmpty()) return r;
  TStr last = k.Substr(k.Length() - 1);
  last.ToUpper();
  return r + last;
}

TModalWindow::TModalWindow() : mTasks(new TTaskList) { AddFlags(kWindowModal | kWindowFocusable); }

TModalWindow::~TModalWindow() {
  if (TWindowManager* manager = TWindowManager::GetInstance())
    manager->PostMessage(new TMessage(kMessageModalDeleted, GetIdText(), nullptr));
  delete mTasks;
  mTasks = nullptr;
}

bool TModalWindow::OnAttach() {
  mClock.Start();
  return true;
}

void TModalWindow::PostCreate(TWindowStyle& style) {
  FitToChildren();
  TWindow::PostCreate(style);
}

bool TModalWindow::HandleMessage(TMessage* message) {
  if (message->GetType() != kMessageClose) return false;
  // A close message without a name closes nothing but still counts as handled.
  if (!message->GetName().IsEmpty())
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->DoPopModal(message->GetName());
  return true;
}

bool TModalWindow::OnChar(u8 character) {
  if (character != kEnter && character != kEscape) return false;
  TMessage* message = new TMessage(kMessageEnter, TStr(), nullptr);
  TFindDefault found;
  found.Visit(this);
  TWindowButton* button = character == kEnter ? found.mDefault : found.mCancel;
  // True means the button has left the window tree, so the message is dropped and no member is
  // used after that. In the other cases it goes out from the focus window, or from this one if
  // nothing has the focus.
  if (button && button->Activate()) {
    delete message;
    return true;
  }
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindow* from = manager && manager->GetFocus() ? manager->GetFocus() : this;
  from->SendMessage(message);
  return true;
}

bool TModalWindow::OnKeyDown(u8 key, u32 modifiers) {
  TStr s;
  if (modifiers & kModShift) s += "shift-";
  if (modifiers & kModCtrl) s += "ctrl-";
  if (modifiers & kModAlt) s += "alt-";
  s += static_cast<char>(key);
  s = NormalizeHotKey(s);
  auto it = mHotKeys.find(s);
  // Ctrl with Q looks for "ctrl-Q" first and then "@Q", so an "@" entry matches whatever modifiers
  // are held, but an exact entry goes before it.
  if (it == mHotKeys.end()) it = mHotKeys.find(TStr("@") + static_cast<char>(key));
  if (it == mHotKeys.end()) return false;
  const TStr button = it->second;  // the press may change the map
  PressHotKeyButton(button);
  // Set for every matched hot key, even if no button of that name was found.
  gSwallowNextChar = true;
  return true;
}

// The saved child takes the focus; it hears from the window that had it until now (this
// window, when a push gave it the focus).
void TModalWindow::OnGainFocus(TWindow* previousFocus) {
  (void)previousFocus;
  TWindowManager* manager = TWindowManager::GetInstance();
  if (mFocusChild && manager) manager->SetFocus(mFocusChild);
}

void TModalWindow::RegisterHotKey(TStr key, TStr buttonName) {
  const TStr k = NormalizeHotKey(key);
  if (buttonName.IsEmpty())
    mHotKeys.erase(k);
  else
    mHotKeys[k] = buttonName;
}

TStr TModalWindow::GetHotKeyButton(const TStr& normalisedKey) const {
  auto it = mHotKeys.find(normalisedKey);
  return it == mHotKeys.end() ? TStr() : it->second;
}

void TModalWindow::PressHotKeyButton(TStr name) {
  // Looked up at each press, so a hot key may be registered before its button exists.
  TWindowButton* button = WindowCast<TWindowButton>(FindWindowByName(name, -1));
  if (button)
    button->Press();
  else
    LogPrintf("ERROR: Hot key button not found. Button:'%s'", name.CStr());
}

void TModalWindow::SetFocusChild(TWindow* window) {
  mFocusChild = window;
  TWindowManager* manager = TWindowManager::GetInstance();
  // The focus moves at once only if this window itself holds it; otherwise the child waits for
  // OnGainFocus.
  if (window && manager && manager->GetFocus() == this) manager->SetFocus(window);
}

void TModalWindow::SetChildFillsScreen(TWindow* window, bool fills) {
  // A set, so a child reported twice counts once. If two children fill the screen and one stops,
  // the flag stays until the other stops too.
  const bool changed = fills ? mFillsScreen.insert(window).second : mFillsScreen.erase(window) != 0;
  if (!changed) return;
  const u32 flags = GetFlags();
  SetFlags(mFillsScreen.empty() ? flags & ~kWindowFillsScreen : flags | kWindowFillsScreen);
}
