// TWindow: the node of the engine's window tree. A window owns its children (front of the
// list = topmost), knows its rectangle relative to its parent, a name, a flag word, a
// serial number and, on demand, an animation task. GUI thread only.
#pragma once

#include <list>

#include "core/base/inputevent.h"
#include "core/base/task.h"
#include "core/base/trect.h"
#include "core/base/tstr.h"
#include "core/window/windowclass.h"

class TMessage;
class TModalWindow;
class TWindowAnim;
class TWindowSpider;
class TWindowStyle;

// Flag bits of a window.
enum : u32 {
  kWindowModal = 0x1,        // ends bubbling of input and messages
  kWindowFocusable = 0x2,    // a press inside gives it key focus
  kWindowPass1 = 0x4,        // takes part in render pass 1
  kWindowRadioStart = 0x8,   // a button that starts a radio group
  kWindowVisible = 0x100,
  kWindowDrawnPass1 = 0x400,  // drawn in pass 1 of the current frame
  kWindowFillsScreen = 0x800,  // opaque, covers everything behind it at screen size
};

// Z-order moves of SetZOrder.
enum : i32 {
  kZToFront = 0,
  kZToBack = 1,
  kZForward = 2,
  kZBackward = 3,
  kZInFrontOf = 4,
};

typedef std::list<TWindow*> TWindowList;

// Serial numbers: every construction takes the next one.
extern u32 gNextWindowSerial;

class TWindow {
 public:
  TWindow();
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  // The script creator of plain windows, which is also the class identifier.
  static TWindow* ClassId();
  static TWindowClassId GetClassId() { return &TWindow::ClassId; }
  virtual const char* GetClassName() const { return "TWindow"; }
  virtual bool IsA(TWindowClassId id) const { return id == &TWindow::ClassId; }

  // --- virtual operations ---
  // Called when the window joins the shown tree; false refuses the attachment.
  virtual bool OnAttach() { return true; }
  virtual void Init(TWindowStyle& style);
  virtual void PostCreate(TWindowStyle& style);
  virtual void Draw() {}
  virtual void PostDraw() {}
  virtual bool AddChild(TWindow* child, bool notify);
  virtual void RemoveChild(TWindow* child);
  virtual void OnModalPopped() {}
  virtual bool HandleMessage(TMessage* message) {
    (void)message;
    return false;
  }
  // Called on every tick of the animation task; false ends the task.
  virtual bool RefreshContents() { return false; }
  // A scroll position (fraction 0 to 1) for windows that scroll their contents; the
  // second value is not used. The base window has nothing to scroll.
  virtual void ApplyScale(f32 fraction, f32 second) { (void)fraction, (void)second; }
  // Mouse points are in this window's own coordinates.
  virtual bool OnMouseDown(const TPoint& point) {
    (void)point;
    return false;
  }
  virtual bool OnMouseButton(const TPoint& point, u32 code) {
    (void)point, (void)code;
    return false;
  }
  virtual bool OnMouseUp(const TPoint& point) {
    (void)point;
    return false;
  }
  virtual bool OnMouseMove(const TPoint& point) {
    (void)point;
    return false;
  }
  virtual bool OnMouseLeave() { return false; }
  virtual bool OnChar(u8 character) {
    (void)character;
    return false;
  }
  virtual bool OnUnicodeChar(TStr utf8Character) {
    (void)utf8Character;
    return false;
  }
  virtual bool OnKeyDown(u8 key, u32 modifiers) {
    (void)key, (void)modifiers;
    return false;
  }
  virtual bool OnKeyUp(u8 key) {
    (void)key;
    return false;
  }
  // Asks the window manager's hover handler.
  virtual bool OnMouseHover(const TPoint& point);
  virtual void OnGainFocus(TWindow* previousFocus) { (void)previousFocus; }

  // --- identity and state ---
  TStr GetName() const { return mName; }
  void SetName(const TStr& name) { mName = name; }
  // The serial number as "%8x".
  TStr GetIdText() const;
  u32 GetSerial() const { return mSerial; }
  u32 GetFlags() const { return mFlags; }
  void AddFlags(u32 bits) { mFlags |= bits; }
  // Bits 8 to 15 from the argument, bits 0 to 7 kept.
  void SetFlags(u32 flags);
  bool IsModal() const { return (mFlags & kWindowModal) != 0; }
  // This window and every ancestor up to the nearest modal window are visible.
  bool IsVisible() const;
  TWindow* GetParent() const { return mParent; }
  TWindow* SetParent(TWindow* parent);
  const TWindowList& GetChildren() const { return mChildren; }
  TModalWindow* GetModalParent() const;

  // --- geometry ---
  const TRect& GetRect() const { return mRect; }
  i32 GetWidth() const { return mRect.GetWidth(); }
  i32 GetHeight() const { return mRect.GetHeight(); }
  void SetPosition(i32 x, i32 y);
  void SetSize(i32 width, i32 height);
  void GetScreenRect(TRect& out) const;
  void GetLocalRect(TRect& out) const;
  void LocalToScreen(TPoint& point) const;
  void ScreenToLocal(TPoint& point) const;
  void LocalToParent(TPoint& point) const;
  void ParentToLocal(TPoint& point) const;
  // Grows to enclose the children; never shrinks.
  void FitToChildren();
  void Layout(TWindowStyle& style);

  // --- the tree ---
  // The first visible child from start towards the back whose rectangle contains the
  // point (in this window's coordinates); this window when none does.
  TWindow* FindChildAt(const TPoint& point, TWindowList::const_iterator start) const;
  TWindow* FindChildAt(const TPoint& point) const { return FindChildAt(point, mChildren.begin()); }
  // Depth -1: no limit; depth 0: null.
  TWindow* FindWindowAt(const TPoint& localPoint, i32 depth);
  TWindow* FindWindowByName(const TStr& name, i32 depth);
  // Visits the direct children until a visit returns false; a visit may remove its child.
  void ApplySpider(TWindowSpider& spider, bool backToFront);
  // Every child is removed and queued for deferred deletion.
  void DeleteChildren();
  void SetZOrder(i32 mode, TWindow* sibling);
  void MoveInZOrder(i32 mode) { SetZOrder(mode, nullptr); }
  void PlaceInFrontOf(TWindow* sibling) { SetZOrder(kZInFrontOf, sibling); }

  // --- drawing, input, messages ---
  // Passes 0, 1 and 2; false when nothing was drawn.
  bool Render(i32 pass);
  bool HandleEvent(const TInputEvent& event, bool focusHandled);
  // Offers the message to this window and its parents; the message is consumed.
  void SendMessage(TMessage* message);

  // --- animation ---
  // Made on first use, in the task list and on the clock of the window's modal window;
  // null outside any modal window.
  TWindowAnim* GetAnimTask();
  void StartAnim(u32 interval, bool repeat, bool fromNow, bool catchUp);
  TWindowAnim* DetachAnimTask();
  // Called by the task's destructor.
  void ForgetAnimTask() { mAnimTask = nullptr; }

 private:
  // Re-registers this window in its modal ancestor's fills-screen set against a size.
  void RefreshFillsScreen(i32 width, i32 height);
  void RemoveFillsScreen();
  void LeaveFillsScreen(TModalWindow* modal);

  TWindow* mParent = nullptr;
  TWindowList mChildren;
  TRect mRect;
  TStr mName;
  u32 mFlags = kWindowVisible;
  u32 mSerial;
  TWindowAnim* mAnimTask = nullptr;
};

// A down-cast through IsA: null unless the window is a T.
template <class T>
T* WindowCast(TWindow* window) {
  return window && window->IsA(T::GetClassId()) ? static_cast<T*>(window) : nullptr;
}

// The visitor over windows.
class TWindowSpider {
 public:
  virtual ~TWindowSpider() = default;
  // False stops the walk.
  virtual bool Visit(TWindow* window) = 0;
};

// Clears bits on the visited windows, and with recursive on their subtrees.
class TWindowClearFlags : public TWindowSpider {
 public:
  TWindowClearFlags(u32 bitsToClear, bool recursive) : mMask(~bitsToClear), mRecursive(recursive) {}
  bool Visit(TWindow* window) override;

 private:
  u32 mMask;
  bool mRecursive;
};

// Tells every descendant, deepest first, that its modal window was popped.
class TModalPoppedSpider : public TWindowSpider {
 public:
  bool Visit(TWindow* window) override;
};

// The window's animation task: ticks call the window's RefreshContents.
class TWindowAnim : public TAnimTask {
 public:
  explicit TWindowAnim(TWindow* window) : mWindow(window) {}
  ~TWindowAnim() override;
  bool Animate() override { return mWindow && mWindow->RefreshContents(); }
  void ForgetWindow() { mWindow = nullptr; }
  TWindow* GetWindow() const { return mWindow; }

 private:
  TWindow* mWindow;
};
