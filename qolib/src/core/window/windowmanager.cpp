/*
 * Keeps the stack of modal windows, draws it at a limited rate and destroys windows at a point
 * where no event is being routed to them. Each pushed modal becomes a child of the one below it,
 * so walking up the parents from the top passes through the stack. Closing a window only queues
 * it; DeleteQueuedWindows frees it later, and OnWindowDeleted then clears the pointers still held
 * here. Render redraws only when SetDirty was called, and mStackChanged stops a drawing pass once
 * a modal has been popped.
 */
#include "core/window/windowmanager.h"

#include <algorithm>

#include "core/base/clock.h"
#include "core/window/message.h"
#include "core/window/modalwindow.h"
#include "core/window/window.h"
#include "core/window/windowhost.h"
#include "core/window/windowscript.h"

bool gSwallowNextChar = false;

namespace {
TWindowManager* gInstance = nullptr;
}  // namespace

TWindowManager* TWindowManager::GetInstance() { return gInstance; }

TWindowManager::TWindowManager() { gInstance = this; }

// The order matters: popping the modals only queues them, so the queue is emptied afterwards.
// gInstance is cleared last so that window destructors can still find the manager.
TWindowManager::~TWindowManager() {
  for (TMessageListener* listener : mListeners) delete listener;
  mListeners.clear();
  mTracking.clear();
  while (!mModalStack.empty()) PopModal();
  DeleteQueuedWindows();
  std::list<TWindow*> overlays;
  // Swapped into a local list because OnWindowDeleted removes each window from mOverlays, which
  // would otherwise change the list being walked.
  overlays.swap(mOverlays);
  for (TWindow* overlay : overlays) delete overlay;
  // Windows deleted above announce themselves; nobody is left to read it.
  for (TMessage* message : mMessages) delete message;
  mMessages.clear();
  mBackground.reset();
  delete mHoverHandler;
  mHoverHandler = nullptr;
  if (gInstance == this) gInstance = nullptr;
}

// Takes ownership of the handler. Setting the same one again keeps it alive, and null removes it,
// after which OnHover returns false.
void TWindowManager::SetHoverHandler(TWindowHoverHandler* handler) {
  if (handler != mHoverHandler) delete mHoverHandler;
  mHoverHandler = handler;
}

bool TWindowManager::OnHover(TWindow* window, const TPoint& point) {
  return mHoverHandler && mHoverHandler->OnHover(window, point);
}

// --- modal stack ---

void TWindowManager::SetScreen(TModalWindow* screen) {
  mScreen = screen;
  PushModal(screen);
  // The screen takes the size of the viewport, whatever size PushModal left it with.
  const TRect viewport = GetWindowHost().GetViewport();
  screen->SetSize(viewport.GetWidth(), viewport.GetHeight());
  screen->OnAttach();
}

// Makes the modal the new top: tracked windows get their leave call first, then the former top
// becomes its parent and has its clock paused, and key focus moves to the new modal. Null is
// ignored.
void TWindowManager::PushModal(TModalWindow* modal) {
  if (!modal) return;
  mWindowUnderPointer = nullptr;
  SendLeaveToTracked();
  TModalWindow* previous = GetTopModal();
  mModalStack.push_front(modal);
  if (previous) {
    previous->AddChild(modal, false);
    previous->GetClock().Pause();
  }
  TWindow* oldFocus = mFocus;
  mFocus = modal;
  modal->OnGainFocus(oldFocus);
  if (mScript) mScript->ResetBuildStack(modal);
  modal->OnAttach();
  // A modal still without a width after OnAttach covers its parent.
  if (modal->GetWidth() == 0 && modal->GetParent())
    modal->SetSize(modal->GetParent()->GetWidth(), modal->GetParent()->GetHeight());
  SetDirty();
}

// Takes the top modal off the stack and gives focus to the next one. The popped window is only
// queued for deletion, so it can still be used below and passed as the old focus. The clock that
// PushModal paused is not restarted here; DoPopModal does that.
void TWindowManager::PopModal() {
  if (mModalStack.empty()) return;
  TModalWindow* top = mModalStack.front();
  if (TWindow* parent = top->GetParent()) parent->RemoveChild(top);
  DeleteWindowLater(top);
  mModalStack.pop_front();
  top->ClearTasks();
  if (!mModalStack.empty()) {
    TModalWindow* next = mModalStack.front();
    if (mScript) mScript->ResetBuildStack(next);
    TWindow* oldFocus = mFocus;
    mFocus = next;
    next->OnGainFocus(oldFocus);
  } else if (mScript) {
    mScript->ResetBuildStack(nullptr);
  }
  TModalPoppedSpider popped;
  top->ApplySpider(popped, false);
  if (top == mScreen) mScreen = nullptr;
  SetDirty();
  mStackChanged = true;
}

// Looks for a match first, from the top modal up through its parents, so an unknown name closes
// nothing. With C over B over A, the name of B pops C and B, then restarts A's clock.
void TWindowManager::DoPopModal(TStr name) {
  mWindowUnderPointer = nullptr;
  auto matches = [&name](const TWindow* w) { return w->GetName() == name || w->GetIdText() == name; };
  bool found = false;
  for (TWindow* w = GetTopModal(); w && !found; w = w->GetParent()) found = matches(w);
  if (!found) return;
  while (TModalWindow* top = GetTopModal()) {
    const bool last = matches(top);
    PopModal();
    if (last) break;
  }
  if (TModalWindow* top = GetTopModal()) top->GetClock().Start();
}

// --- deletion ---

void TWindowManager::DeleteWindowLater(TWindow* window) {
  if (!window) return;
  mWindowUnderPointer = nullptr;
  // A window is queued at most once, however often its deletion is requested.
  if (std::find(mDeleteQueue.begin(), mDeleteQueue.end(), window) == mDeleteQueue.end())
    mDeleteQueue.push_back(window);
  // Messages for the window or a descendant lose their target, so none will reach freed memory;
  // DispatchMessage then treats them as untargeted ones.
  for (TMessage* message : mMessages)
    for (TWindow* w = message->GetTarget(); w; w = w->GetParent())
      if (w == window) {
        message->SetTarget(nullptr);
        break;
      }
  mTracking.remove(window);
}

void TWindowManager::DeleteQueuedWindows() {
  if (mDeleteQueue.empty()) return;
  mWindowUnderPointer = nullptr;
  // Deleting a window deletes its children: a queued child leaves mDeleting through
  // OnWindowDeleted before its turn. Destructors may queue more windows for next time.
  mDeleting.insert(mDeleting.end(), mDeleteQueue.begin(), mDeleteQueue.end());
  mDeleteQueue.clear();
  while (!mDeleting.empty()) {
    TWindow* window = mDeleting.front();
    // Taken off the list before the delete, so a nested call from a destructor cannot delete the
    // same window again.
    mDeleting.erase(mDeleting.begin());
    delete window;
  }
  SetDirty();
}

// Looks at the waiting queue only, not at the windows DeleteQueuedWindows has already moved to
// mDeleting.
bool TWindowManager::IsQueuedForDeletion(const TWindow* window) const {
  return std::find(mDeleteQueue.begin(), mDeleteQueue.end(), window) != mDeleteQueue.end();
}

void TWindowManager::OnWindowDeleted(TWindow* window) {
  mWindowUnderPointer = nullptr;
  if (mFocus == window) mFocus = nullptr;
  UntrackMouse(window);
  // Each modal remembers a focus child of its own, so the whole chain is searched, up to the first
  // parent that is not a modal window.
  for (TWindow* w = GetTopModal(); w; w = w->GetParent()) {
    TModalWindow* modal = WindowCast<TModalWindow>(w);
    if (!modal) break;
    if (modal->GetFocusChild() == window) modal->SetFocusChild(nullptr);
  }
  // Whatever still points at the window must not reach it any more.
  mOverlays.remove(window);
  for (std::vector<TWindow*>* queue : {&mDeleteQueue, &mDeleting})
    queue->erase(std::remove(queue->begin(), queue->end(), window), queue->end());
  if (mScreen == window) mScreen = nullptr;
}

// --- drawing ---

void TWindowManager::Render() {
  mStackChanged = false;
  if (mSuspended || !mDirty) return;
  TWindowHost& host = GetWindowHost();
  if (!host.IsDisplayUsable()) return;
  const u32 interval = host.IsForeground() || host.IsHostWindow() ? kFrameInterval : kBackgroundFrameInterval;
  const u32 now = GetEngineTime();
  // Unsigned subtraction stays right when the counter wraps: last 4294967290 and now 10 give 16,
  // which is past the 12 ms interval.
  if (now - mLastRenderTime < interval) return;
  mLastRenderTime = now;
  if (!mModalStack.empty()) {
    // The bottom modal is the root of the chain PushModal builds, so the visit starts there.
    TWindowClearFlags clear(kWindowDrawnPass1, true);
    clear.Visit(mModalStack.back());
  }
  TModalWindow* top = GetTopModal();
  if (!top) return;
  if (host.IsDisplayUsable()) {
    host.RunPlatformTasks(1);
    // A task may have changed the stack.
    if (!(top = GetTopModal())) return;
    top->RunTasks(1);
  }
  if (mBackground && host.BeginRenderTarget(mBackground)) {
    DrawModals(1);
    host.EndRenderTarget();
  }
  if (!host.BeginDraw()) return;
  // Cleared only once BeginDraw succeeded, so a failed frame is tried again, and before the
  // windows draw, so a SetDirty made while drawing leads to another frame.
  mDirty = false;
  if (mBackground) {
    if (mScreen) mScreen->Render(0);
    DrawModals(2);
  } else {
    DrawModals(0);
  }
  for (TWindow* overlay : mOverlays) overlay->Render(0);
  DrawHoverHighlight();
  host.EndDraw(true);
}

void TWindowManager::DrawHoverHighlight() {
  if (!mHighlightHover || !mWindowUnderPointer || !mScreen) return;
  TWindowHost& host = GetWindowHost();
  TRect screen;
  mScreen->GetScreenRect(screen);
  host.PushClipRect(screen);
  host.PushViewport(screen);
  TRect r;
  mWindowUnderPointer->GetScreenRect(r);
  const TColor yellow(1, 1, 0, 1);
  // Four bars two pixels thick, inside the window's edges: for a window from (10, 20) to (110, 70)
  // the top bar covers y 20 to 22 and the bottom bar 68 to 70.
  host.DrawRect(TRect(r.left, r.top, r.right, r.top + 2), yellow);
  host.DrawRect(TRect(r.left, r.bottom - 2, r.right, r.bottom), yellow);
  host.DrawRect(TRect(r.left, r.top, r.left + 2, r.bottom), yellow);
  host.DrawRect(TRect(r.right - 2, r.top, r.right, r.bottom), yellow);
  host.PopViewport();
  host.PopClipRect();
}

// Pass 0 draws the visible modals, pass 1 leaves out the top one and pass 2 draws only that one.
// With mTopModalOnly set, the top is drawn whatever the pass.
void TWindowManager::DrawModals(i32 pass) {
  TWindowHost& host = GetWindowHost();
  if (mStackChanged || mModalStack.empty() || !host.IsDisplayReady()) return;
  TModalWindow* top = mModalStack.front();
  if (pass == 2 || mTopModalOnly) {
    top->Render(pass);
    return;
  }
  // Everything below an opaque screen-sized modal window is hidden: start there.
  auto start = std::prev(mModalStack.end());
  const i32 w = mScreen ? mScreen->GetWidth() : 0, h = mScreen ? mScreen->GetHeight() : 0;
  // The search runs from the top down. With D over a screen-filling C over B and A, it stops at C:
  // pass 0 draws C then D, and pass 1 draws C alone.
  for (auto it = mModalStack.begin(); it != mModalStack.end(); ++it)
    if (((*it)->GetFlags() & kWindowFillsScreen) && (*it)->GetWidth() == w && (*it)->GetHeight() == h) {
      start = it;
      break;
    }
  // Bottom to top; the stack may change under a window's drawing.
  std::vector<TModalWindow*> order(mModalStack.begin(), std::next(start));
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (pass != 0 && *it == top) continue;
    if (!host.IsDisplayReady()) return;
    (*it)->Render(pass);
    if (mStackChanged) return;
  }
}
