// Input routing of the window manager: event types, mouse tracking, overlays, hit testing.
#include <algorithm>
#include <iterator>

#include "core/window/message.h"
#include "core/window/modalwindow.h"
#include "core/window/window.h"
#include "core/window/windowhost.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "win/shell/settings.h"

namespace {

// A copy of the event with its screen point moved into the window's coordinates.
TInputEvent InWindow(const TInputEvent& event, const TWindow* window) {
  // The caller's event keeps its screen point, so it can be converted afresh for the next window.
  TInputEvent copy = event;
  TPoint p(event.mX, event.mY);
  window->ScreenToLocal(p);
  copy.mX = p.x;
  copy.mY = p.y;
  return copy;
}

}  // namespace

void TWindowManager::TrackMouse(TWindow* window) {
  if (!IsTracked(window)) mTracking.push_back(window);
}

void TWindowManager::UntrackMouse(TWindow* window) {
  mTracking.remove(window);
}

bool TWindowManager::IsTracked(const TWindow* window) const {
  return std::find(mTracking.begin(), mTracking.end(), window) != mTracking.end();
}

// The focus is changed before OnGainFocus runs, so the handler already sees the new state. Null
// clears it, and keys then go to the top modal.
void TWindowManager::SetFocus(TWindow* window) {
  TWindow* previous = mFocus;
  mFocus = window;
  if (window) window->OnGainFocus(previous);
}

// Added at the front, so RouteMouse offers the mouse to the newest overlay first.
void TWindowManager::AddOverlay(TWindow* window) { mOverlays.push_front(window); }

// Hands ownership back to the caller: the window is unlisted, not deleted. False means it was not
// an overlay.
bool TWindowManager::RemoveOverlay(TWindow* window) {
  auto it = std::find(mOverlays.begin(), mOverlays.end(), window);
  if (it == mOverlays.end()) return false;
  mOverlays.erase(it);
  return true;
}

void TWindowManager::SendLeaveToTracked() {
  if (mTracking.empty()) return;
  const std::list<TWindow*> tracked = mTracking;
  // Emptied before the calls, so a handler may untrack itself, or track a window anew, without
  // disturbing the loop.
  mTracking.clear();
  for (TWindow* window : tracked) window->OnMouseLeave();
}

void TWindowManager::HandleEvent(const TInputEvent& event) {
  if (event.mType == kEventNone) return;
  if (event.mType == kEventDisplayChanged) mBackground.reset();
  // Only a waiting script can be resumed; resuming any other fails with a log line.
  if (event.mType == kEventCloseRequest && mScript && mScript->IsSuspended()) mScript->Resume(0);
  // Windows queued during earlier events go now, before this event is routed, so it cannot reach
  // them.
  DeleteQueuedWindows();
  if (mModalStack.empty()) return;
  TModalWindow* top = mModalStack.front();
  if (!top) {
    GetWindowHost().PostQuit(0);
    return;
  }
  switch (event.mType) {
    case kEventIdle:
      top->RunTasks(0);
      // Messages run both before and after drawing: the first run lets their changes show in this
      // frame, the second handles what drawing posted.
      ProcessMessages();
      Render();
      ProcessMessages();
      return;
    case kEventRedraw:
      // Forces a redraw, though Render still keeps to its frame interval.
      SetDirty();
      ProcessMessages();
      Render();
      ProcessMessages();
      return;
    case kEventActivate:
      return;
    case kEventMouseDown:
    case kEventMouseButton:
    case kEventMouseUp:
    case kEventMouseMove:
    case kEventMouseHover:
      RouteMouse(event);
      return;
    case kEventMouseLeave: {
      // Leave handlers untrack themselves: walk a snapshot and skip windows already gone.
      const std::list<TWindow*> tracked = mTracking;
      for (TWindow* window : tracked) {
        // A leave handler that opened or closed a modal ends the round, since the rest of the
        // snapshot belongs to the former top.
        if (GetTopModal() != top) break;
        if (IsTracked(window)) window->OnMouseLeave();
      }
      ProcessMessages();
      return;
    }
    case kEventKeyDown:
    case kEventKeyUp:
    case kEventChar:
    case kEventUnicodeChar:
      (mFocus ? mFocus : top)->HandleEvent(event, false);
      ProcessMessages();
      return;
    default:
      // Messages may change the stack, so the top modal is fetched again afterwards.
      ProcessMessages();
      if (TModalWindow* now = GetTopModal()) now->HandleEvent(event, false);
      return;
  }
}

// Tracked windows take mouse events directly; a window is served at most once per event,
// also when the list changes under a handler.
bool TWindowManager::DeliverToTracked(const TInputEvent& event) {
  if (mTracking.empty()) return false;
  TModalWindow* top = GetTopModal();
  const bool absolute = GetWindowHost().GetMouseMode() == 0;
  const TPoint p(event.mX, event.mY);
  std::list<TWindow*> served;
  for (;;) {
    // Searched from the start each time, because a handler may add or remove entries and
    // invalidate a stored iterator.
    auto next = std::find_if(mTracking.begin(), mTracking.end(), [&served](TWindow* w) {
      return std::find(served.begin(), served.end(), w) == served.end();
    });
    if (next == mTracking.end()) break;
    TWindow* window = *next;
    served.push_back(window);
    TRect screen;
    window->GetScreenRect(screen);
    // Without absolute positions the pointer cannot be said to be outside, so no leave is sent.
    bool deliver = screen.Contains(p) || !absolute;
    if (!deliver) {
      window->OnMouseLeave();
      // A window that stays tracked after its leave call, as during a drag, still gets the event.
      deliver = IsTracked(window);
    }
    if (deliver) {
      // In relative mode a move holds an offset, not a point, so converting it to window
      // coordinates would spoil it.
      const bool offset = event.mType == kEventMouseMove && !absolute;
      window->HandleEvent(offset ? event : InWindow(event, window), false);
    }
    if (GetTopModal() != top) break;
  }
  return true;
}

void TWindowManager::RouteMouse(const TInputEvent& event) {
  if (DeliverToTracked(event)) {
    ProcessMessages();
    return;
  }
  // Such a move has no screen point to hit test, so only tracked windows can receive it.
  if (event.mType == kEventMouseMove && GetWindowHost().GetMouseMode() == 1) return;
  const bool overlayMouse = IsEnabled("overlaymouse");
  const TPoint p(event.mX, event.mY);
  if (overlayMouse) {
    // A copy, because handlers may add or remove overlays. An overlay that is missed or does not
    // handle the event lets it pass to the next one, and at last to the top modal.
    const std::list<TWindow*> overlays = mOverlays;
    for (TWindow* overlay : overlays) {
      TPoint local = p;
      overlay->ScreenToLocal(local);
      TWindow* hit = overlay->FindWindowAt(local, -1);
      if (hit && hit->HandleEvent(InWindow(event, hit), false)) {
        mWindowUnderPointer = hit;
        if (mHighlightHover) SetDirty();
        ProcessMessages();
        return;
      }
    }
  }
  TModalWindow* top = GetTopModal();
  TPoint local = p;
  top->ScreenToLocal(local);
  TWindow* hit = top->FindWindowAt(local, -1);
  mWindowUnderPointer = hit;
  if (mHighlightHover) SetDirty();
  const bool handled = hit->HandleEvent(InWindow(event, hit), false);
  // A release that nobody handled is announced as a message, and the call below processes it at
  // once.
  if (!handled && overlayMouse && event.mType == kEventMouseUp)
    PostMessage(new TMessage(kMessageNamed, "mouse:up", nullptr));
  ProcessMessages();
}
