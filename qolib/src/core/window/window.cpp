/*
 * Links, measures, searches, draws and frees a tree of windows. The front of a child list is
 * topmost, so searches run forwards and drawing runs in reverse. Changes of place, order or
 * visibility mark the window manager dirty, while size and flag changes also refresh the window's
 * entry in the fills-screen set of its nearest modal ancestor. That entry is found through the
 * parent link, so it has to be removed before the link is cut. Animation tasks sit in a modal
 * window's list, and task and window each clear the other's pointer when they go.
 */
#include "core/window/window.h"

#include <algorithm>

#include "core/window/message.h"
#include "core/window/modalwindow.h"
#include "core/window/windowhost.h"
#include "core/window/windowmanager.h"
#include "core/window/windowstyle.h"

u32 gNextWindowSerial = 0;

namespace {

void SetManagerDirty() {
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SetDirty();
}

// Grows to the right and bottom edges of the visited windows.
class TGetLargest : public TWindowSpider {
 public:
  // Starting from the window's own size is what keeps FitToChildren from shrinking it.
  TGetLargest(i32 width, i32 height) : mWidth(width), mHeight(height) {}
  bool Visit(TWindow* window) override {
    mWidth = std::max(mWidth, window->GetRect().right);
    mHeight = std::max(mHeight, window->GetRect().bottom);
    return true;
  }
  i32 mWidth, mHeight;
};

// Removes each child and queues it for deletion.
class TChildrenDelete : public TWindowSpider {
 public:
  explicit TChildrenDelete(TWindow* parent) : mParent(parent) {}
  bool Visit(TWindow* window) override {
    // Removal clears the child's parent pointer, so its destructor, which may run much later, does
    // not call back into a parent that is already gone.
    mParent->RemoveChild(window);
    if (TWindowManager* manager = TWindowManager::GetInstance())
      manager->DeleteWindowLater(window);
    else
      delete window;  // no manager to wait for: nothing can still reach it
    return true;
  }

 private:
  TWindow* mParent;
};

}  // namespace

TWindow* CallWindowCreator(TWindowCreator creator) { return creator ? creator() : nullptr; }

TWindow* TWindow::ClassId() { return new TWindow; }

TWindow::TWindow() : mSerial(gNextWindowSerial++) {}

TWindow::~TWindow() {
  // The task stays in its modal window's list; without a window its next Animate returns false and
  // so ends it.
  if (mAnimTask) mAnimTask->ForgetWindow();
  TWindowManager* manager = TWindowManager::GetInstance();
  if (manager) manager->SetDirty();
  // A window deleted while still a child leaves its parent (and the fills-screen set).
  if (mParent) mParent->RemoveChild(this);
  // Children keep their parent while they go, so they can leave their modal ancestor.
  while (!mChildren.empty()) {
    // The child is unlinked before the delete, so the RemoveChild call from its own destructor
    // finds nothing to erase in this list.
    TWindow* child = mChildren.front();
    mChildren.pop_front();
    delete child;
  }
  // The manager may already be gone while the platform tears down.
  if (manager) manager->OnWindowDeleted(this);
}

void TWindow::Init(TWindowStyle& style) {
  mName = style.GetString("name", TStr());
  Layout(style);
}

void TWindow::PostCreate(TWindowStyle& style) {
  if (style.GetBool("fit", false)) FitToChildren();
  // Init has already applied the layout once; fitting may have changed the size since, so it is
  // applied again.
  Layout(style);
}

bool TWindow::OnMouseHover(const TPoint& point) {
  TWindowManager* manager = TWindowManager::GetInstance();
  return manager && manager->OnHover(this, point);
}

TStr TWindow::GetIdText() const { return TStr::Format("%8x", mSerial); }

void TWindow::SetFlags(u32 flags) {
  const u32 old = mFlags;
  // Only bits 8 to 15 can change here: with flags 0x102, an argument of 0x801 gives 0x802. The
  // visible bit is lost, which marks the manager dirty, and the low byte stays 0x02.
  mFlags = (flags & 0xFF00u) | (mFlags & 0xFFu);
  if ((old ^ mFlags) & kWindowVisible) SetManagerDirty();
  if (TModalWindow* modal = GetModalParent()) RefreshFillsScreen(modal->GetWidth(), modal->GetHeight());
}

bool TWindow::IsVisible() const {
  for (const TWindow* w = this; w; w = w->mParent) {
    if (!(w->mFlags & kWindowVisible)) return false;
    // A modal window ends the walk, so a hidden window above it does not matter.
    if (w->IsModal()) return true;
  }
  return true;
}

TWindow* TWindow::SetParent(TWindow* parent) {
  // Only the pointer changes; neither the old nor the new parent's child list is touched.
  TWindow* previous = mParent;
  mParent = parent;
  return previous;
}

TModalWindow* TWindow::GetModalParent() const {
  // The walk starts at the parent, so a modal window gets the modal window above it, not itself.
  for (TWindow* w = mParent; w; w = w->mParent)
    if (w->IsModal())
      if (TModalWindow* modal = WindowCast<TModalWindow>(w)) return modal;
  return nullptr;
}

void TWindow::RefreshFillsScreen(i32 width, i32 height) {
  TModalWindow* modal = GetModalParent();
  if (!modal) return;
  // Size and flag must both match; position is not compared, which is why SetPosition has no need
  // to refresh the set.
  const bool fills = (mFlags & kWindowFillsScreen) && GetWidth() == width && GetHeight() == height;
  modal->SetChildFillsScreen(this, fills);
}

void TWindow::RemoveFillsScreen() {
  if (TModalWindow* modal = GetModalParent()) LeaveFillsScreen(modal);
}

// The whole subtree leaves the set: a window removed with its children must not stay
// registered through them. Modal descendants keep their own sets.
void TWindow::LeaveFillsScreen(TModalWindow* modal) {
  modal->SetChildFillsScreen(this, false);
  if (IsModal()) return;
  for (TWindow* child : mChildren) child->LeaveFillsScreen(modal);
}

void TWindow::SetPosition(i32 x, i32 y) {
  mRect = TRect::FromSize(x, y, GetWidth(), GetHeight());
  SetManagerDirty();
}

void TWindow::SetSize(i32 width, i32 height) {
  mRect.right = mRect.left + width;
  mRect.bottom = mRect.top + height;
  SetManagerDirty();
  TWindowManager* manager = TWindowManager::GetInstance();
  // The size is measured against the manager's screen; without one there is nothing to fill, and
  // the window leaves the set.
  TModalWindow* screen = manager ? manager->GetScreen() : nullptr;
  if (screen)
    RefreshFillsScreen(screen->GetWidth(), screen->GetHeight());
  else
    RemoveFillsScreen();
}

void TWindow::GetScreenRect(TRect& out) const {
  out = mRect;
  // Each rectangle is relative to its parent, so the origins add up: a window at (5, 5) in a
  // parent at (100, 50) starts at (105, 55).
  for (const TWindow* w = mParent; w; w = w->mParent) out += w->mRect.GetTopLeft();
}

void TWindow::GetLocalRect(TRect& out) const { out = TRect(0, 0, GetWidth(), GetHeight()); }

void TWindow::LocalToScreen(TPoint& point) const {
  TRect screen;
  GetScreenRect(screen);
  point += screen.GetTopLeft();
}

void TWindow::ScreenToLocal(TPoint& point) const {
  TRect screen;
  GetScreenRect(screen);
  point -= screen.GetTopLeft();
}

void TWindow::LocalToParent(TPoint& point) const { point += mRect.GetTopLeft(); }
void TWindow::ParentToLocal(TPoint& point) const { point -= mRect.GetTopLeft(); }

void TWindow::FitToChildren() {
  // A 100 by 50 window with a child ending at (140, 40) becomes 140 by 50.
  TGetLargest largest(GetWidth(), GetHeight());
  ApplySpider(largest, false);
  SetSize(largest.mWidth, largest.mHeight);
}

TWindow* TWindow::FindChildAt(const TPoint& point, TWindowList::const_iterator start) const {
  // The first hit is the topmost one. HandleEvent passes a later start to look only behind a given
  // window.
  for (auto it = start; it != mChildren.end(); ++it)
    if ((*it)->IsVisible() && (*it)->mRect.Contains(point)) return *it;
  return const_cast<TWindow*>(this);
}

TWindow* TWindow::FindWindowAt(const TPoint& localPoint, i32 depth) {
  // Counting down from -1 does not meet zero, hence no limit. With depth 1 the recursion returns
  // null at once and the direct child is the answer.
  if (depth == 0) return nullptr;
  TWindow* child = FindChildAt(localPoint);
  if (child == this) return this;
  TPoint inChild = localPoint;
  child->ParentToLocal(inChild);
  // At the depth limit the child itself is the answer, never null.
  TWindow* found = child->FindWindowAt(inChild, depth - 1);
  return found ? found : child;
}

TWindow* TWindow::FindWindowByName(const TStr& name, i32 depth) {
  // The name is tested before the depth, so depth 0 still matches this window itself. The search
  // goes depth first from the topmost child, and the first of several equal names wins.
  if (mName == name) return this;
  if (depth == 0) return nullptr;
  for (TWindow* child : mChildren)
    if (TWindow* found = child->FindWindowByName(name, depth - 1)) return found;
  return nullptr;
}

void TWindow::ApplySpider(TWindowSpider& spider, bool backToFront) {
  if (backToFront) {
    for (auto it = mChildren.rbegin(); it != mChildren.rend();) {
      TWindow* child = *it++;
      if (!spider.Visit(child)) return;
    }
  } else {
    for (auto it = mChildren.begin(); it != mChildren.end();) {
      // The iterator moves on before the visit, so a visit that erases its own child, as
      // DeleteChildren does, leaves it valid.
      TWindow* child = *it++;
      if (!spider.Visit(child)) return;
    }
  }
}

void TWindow::DeleteChildren() {
  TChildrenDelete spider(this);
  ApplySpider(spider, false);
}

void TWindow::SetZOrder(i32 mode, TWindow* sibling) {
  if (!mParent) return;
  TWindowList& list = mParent->mChildren;
  auto self = std::find(list.begin(), list.end(), this);
  if (self == list.end()) return;
  switch (mode) {
    // Splicing relinks the list node without copying it, so iterators to the other children stay
    // valid.
    case kZToFront:
      list.splice(list.begin(), list, self);
      break;
    case kZToBack:
      list.splice(list.end(), list, self);
      break;
    case kZForward:
      if (self == list.begin()) return;
      list.splice(std::prev(self), list, self);
      break;
    case kZBackward: {
      auto next = std::next(self);
      if (next == list.end()) return;
      // Splice inserts before its target, so the target is one past the next window: moving B
      // backward in A, B, C gives A, C, B.
      list.splice(std::next(next), list, self);
      break;
    }
    case kZInFrontOf: {
      // A null sibling, this window itself or a window of another parent yields the end of the
      // list, which sends this window to the back.
      auto at = sibling && sibling != this ? std::find(list.begin(), list.end(), sibling) : list.end();
      list.splice(at, list, self);
      break;
    }
    default:
      return;
  }
  SetManagerDirty();
}

bool TWindow::AddChild(TWindow* child, bool notify) {
  // A child already in the list keeps its place in the order; a new one becomes topmost.
  if (std::find(mChildren.begin(), mChildren.end(), child) == mChildren.end()) mChildren.push_front(child);
  child->mParent = this;
  // The parent link is set by now, so OnAttach can look up the tree. A refusal unlinks the child
  // without deleting it, so it remains the caller's.
  if (!notify || child->OnAttach()) return true;
  child->mParent = nullptr;
  mChildren.remove(child);
  child->SetSize(child->GetWidth(), child->GetHeight());
  return false;
}

void TWindow::RemoveChild(TWindow* child) {
  auto it = std::find(mChildren.begin(), mChildren.end(), child);
  if (it != mChildren.end()) {
    SetManagerDirty();
    mChildren.erase(it);
  }
  // This finds the modal ancestor through the parent pointer, so it must come before the pointer
  // is cleared. The child is not deleted.
  child->RemoveFillsScreen();
  child->mParent = nullptr;
}

bool TWindow::Render(i32 pass) {
  if (!(mFlags & kWindowVisible)) return false;
  if (pass == 1) {
    // Pass 1 goes down only through windows that take part and whose parent was itself drawn in
    // that pass. The mark set below makes pass 2 skip them.
    if (!(mFlags & kWindowPass1) || !mParent || !(mParent->mFlags & kWindowDrawnPass1)) return false;
    mFlags |= kWindowDrawnPass1;
  } else if (pass == 2 && (mFlags & kWindowDrawnPass1)) {
    return false;
  }
  TWindowHost& host = GetWindowHost();
  TRect screen;
  GetScreenRect(screen);
  TRect clip;
  clip.SetIntersection(host.GetClipRect(), screen);
  // A window clipped away entirely counts as rendered, and its children are not visited.
  if (clip.IsEmpty()) return true;
  const bool viewport = screen.right != 0;
  if (viewport) host.PushViewport(screen);
  host.PushClipRect(clip);
  Draw();
  // Back to front, so that the topmost child paints last; PostDraw then paints over the children.
  for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
    if (!(*it)->IsModal()) (*it)->Render(pass);
  PostDraw();
  if (viewport) host.PopViewport();
  host.PopClipRect();
  return true;
}

TWindowAnim* TWindow::GetAnimTask() {
  if (mAnimTask) return mAnimTask;
  // A modal window carries its own task; other windows use the list and clock of their nearest
  // modal ancestor.
  TModalWindow* modal = IsModal() ? WindowCast<TModalWindow>(this) : nullptr;
  if (!modal) modal = GetModalParent();
  // The task lives in a modal window's list; outside one nobody would run or free it.
  if (!modal) return nullptr;
  mAnimTask = new TWindowAnim(this);
  modal->AddTask(mAnimTask);
  mAnimTask->SetClock(&modal->GetClock());
  return mAnimTask;
}

void TWindow::StartAnim(u32 interval, bool repeat, bool fromNow, bool catchUp) {
  if (TWindowAnim* task = GetAnimTask()) task->Start(interval, repeat, fromNow, catchUp);
}

TWindowAnim* TWindow::DetachAnimTask() {
  TWindowAnim* task = mAnimTask;
  // Both links are cut, so the old task can no longer reach the window and the next GetAnimTask
  // makes a new one.
  if (task) task->ForgetWindow();
  mAnimTask = nullptr;
  return task;
}

TWindowAnim::~TWindowAnim() {
  // Without this the window would keep a pointer to a freed task.
  if (mWindow) mWindow->ForgetAnimTask();
}

bool TWindowClearFlags::Visit(TWindow* window) {
  // Going through SetFlags lets a cleared visible bit mark the manager dirty and refreshes the
  // fills-screen entry.
  window->SetFlags(window->GetFlags() & mMask);
  if (mRecursive) window->ApplySpider(*this, false);
  return true;
}

bool TModalPoppedSpider::Visit(TWindow* window) {
  TModalPoppedSpider inner;
  // The subtree is finished before the window itself is told.
  window->ApplySpider(inner, false);
  window->OnModalPopped();
  return true;
}
