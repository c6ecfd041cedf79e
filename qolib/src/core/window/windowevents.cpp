// TWindow::HandleEvent and TWindow::SendMessage: delivery to one window and bubbling.
#include <algorithm>
#include <iterator>

#include "core/window/message.h"
#include "core/window/modalwindow.h"
#include "core/window/window.h"
#include "core/window/windowmanager.h"
#include "win/shell/settings.h"

namespace {

bool IsMouseEvent(u32 type) {
  return type == kEventMouseDown || type == kEventMouseButton || type == kEventMouseUp || type == kEventMouseMove ||
         type == kEventMouseHover;
}

// The character event of a key press whose hot key was handled is swallowed once.
bool SwallowChar() {
  if (!gSwallowNextChar) return false;
  gSwallowNextChar = false;
  return true;
}

void PostNamed(const TStr& name) {
  if (TWindowManager* manager = TWindowManager::GetInstance())
    manager->PostMessage(new TMessage(kMessageNamed, name, nullptr));
}

}  // namespace

// Tries this window's own handler, then sets the focus, then passes an unhandled event to what
// lies behind or above, up to the nearest modal window. Mouse coordinates are converted at each
// hop, since every handler expects its own. The focusHandled flag travels along so that one press
// sets the focus at most once.
bool TWindow::HandleEvent(const TInputEvent& event, bool focusHandled) {
  const TPoint point(event.mX, event.mY);
  const u8 low = static_cast<u8>(event.mCode & 0xFF);
  bool handled = false;
  switch (event.mType) {
    case kEventMouseDown:
      handled = OnMouseDown(point);
      break;
    case kEventMouseButton:
      handled = OnMouseButton(point, event.mCode);
      break;
    case kEventMouseUp:
      handled = OnMouseUp(point);
      break;
    case kEventMouseMove:
      handled = OnMouseMove(point);
      break;
    case kEventMouseHover:
      handled = OnMouseHover(point);
      break;
    case kEventKeyDown:
      handled = OnKeyDown(low, event.mModifiers);
      break;
    case kEventKeyUp:
      handled = OnKeyUp(low);
      break;
    case kEventChar:
      // Returning true here also stops the bubbling, so no parent sees the swallowed character.
      if (SwallowChar()) return true;
      handled = OnChar(low);
      break;
    case kEventUnicodeChar: {
      if (SwallowChar()) return true;
      const TStr text = TStr::FromCodePoint(event.mCode);
      handled = OnUnicodeChar(text);
      // A character of one byte gets a second chance as a plain one: code 0x41 is retried as "A",
      // while 0xE9 takes two bytes in UTF-8 and is not.
      if (!handled && text.Length() <= 1) handled = OnChar(low);
      break;
    }
    default:
      break;
  }

  // This runs even when the press was handled above; the nearest focusable window, starting with
  // this one, gets the focus.
  if (event.mType == kEventMouseDown && !focusHandled) {
    for (TWindow* w = this; w; w = w->mParent)
      if (w->mFlags & kWindowFocusable) {
        if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SetFocus(w);
        focusHandled = true;
        break;
      }
  }
  if (handled) return true;

  if (!IsModal()) {
    TInputEvent bubbled = event;
    TPoint p = point;
    if (IsMouseEvent(event.mType)) LocalToParent(p);
    bubbled.mX = p.x;
    bubbled.mY = p.y;
    if (!mParent) return false;
    // Siblings behind this window that contain the point come before the parent.
    const TWindowList& siblings = mParent->mChildren;
    auto self = std::find(siblings.begin(), siblings.end(), this);
    // FindChildAt returns the parent itself when no sibling behind matches, and a window missing
    // from the list goes straight to the parent too.
    TWindow* sibling = self == siblings.end() ? mParent : mParent->FindChildAt(p, std::next(self));
    if (sibling != mParent) {
      TPoint screen = p;
      mParent->LocalToScreen(screen);
      TPoint inSibling = screen;
      sibling->ScreenToLocal(inSibling);
      // The deepest window of the sibling under the point takes over; if it declines, the event
      // bubbles on from there.
      TWindow* target = sibling->FindWindowAt(inSibling, -1);
      TPoint inTarget = screen;
      if (IsMouseEvent(event.mType)) target->ScreenToLocal(inTarget);
      bubbled.mX = inTarget.x;
      bubbled.mY = inTarget.y;
      return target->HandleEvent(bubbled, focusHandled);
    }
    return mParent->HandleEvent(bubbled, focusHandled);
  }

  // Reached only at a modal window that left the event unhandled. A key press with low byte 0x41
  // is posted as "raw:A".
  if (!IsEnabled("overlaymouse")) {
    if (event.mType == kEventMouseUp)
      PostNamed("mouse:up");
    else if (event.mType == kEventKeyDown)
      PostNamed(TStr("raw:") + static_cast<char>(low));
  }
  return false;
}

// Takes over the message: each way out deletes it or hands it to the manager, so the caller must
// not touch it afterwards.
void TWindow::SendMessage(TMessage* message) {
  TWindowManager* manager = TWindowManager::GetInstance();
  for (TWindow* w = this; w; w = w->mParent) {
    if (w->HandleMessage(message)) {
      delete message;
      return;
    }
    if (!w->IsModal()) continue;
    TModalWindow* modal = WindowCast<TModalWindow>(w);
    TWindow* focusChild = modal ? modal->GetFocusChild() : nullptr;
    // The focus child is asked only after the modal window has declined, and it gets the message's
    // argument, not the message itself.
    if (focusChild && focusChild->HandleMessage(GetMessageArgument(message))) {
      delete message;
      return;
    }
    if (manager)
      manager->SendScriptMessage(message, nullptr);
    else
      delete message;
    return;
  }
  // Left the tree without meeting a modal window: nobody takes it.
  delete message;
}
