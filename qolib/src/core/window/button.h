// TButton: the clickable widget: a push, toggle or radio button whose look is one image
// layer per visual state. It tracks the mouse, plays rollover and press sounds, can close
// its dialog, posts a command message named after itself, runs a script action and may
// restrict its clickable area to the light parts of a mask image.
#pragma once

#include <memory>
#include <vector>

#include "core/base/tcolor.h"
#include "core/window/scriptwidgets.h"
#include "core/window/windowbutton.h"
#include "win/display/textureref.h"

class TLuaFunction;
class TSound;

// Button types.
enum : i32 {
  kButtonPush = 0,
  kButtonToggle = 1,
  kButtonRadio = 2,
};

// Button states; kButtonPressing only ever reaches OnStateChanged.
enum : u32 {
  kButtonIdle = 0,
  kButtonPressed = 1,
  kButtonHover = 2,
  kButtonPressing = 3,
};

// Option bits.
enum : u32 {
  kButtonSendToParent = 1,
  kButtonOn = 2,
  kButtonClose = 4,
  kButtonDefault = 8,
  kButtonCancel = 16,
};

class TButton : public TWindowButton, public TScriptButton {
 public:
  class Action {
   public:
    virtual ~Action() = default;
    virtual void Run(TButton* button) = 0;
  };
  // Runs a script function through the window script, as a message of type 8.
  class LuaAction : public Action {
   public:
    explicit LuaAction(TLuaFunction* function) : mFunction(function) {}
    ~LuaAction() override;
    void Run(TButton* button) override;
    TLuaFunction* GetFunction() const { return mFunction; }

   private:
    TLuaFunction* mFunction;
  };

  TButton();
  ~TButton() override;

  static TWindow* ClassId();
  QO_WINDOW_CLASS(TButton, TWindowButton)

  bool OnAttach() override;
  void Init(TWindowStyle& style) override;
  void PostCreate(TWindowStyle& style) override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseLeave() override;

  bool IsDefaultButton() const override { return (mOptions & kButtonDefault) != 0; }
  bool IsCancelButton() const override { return (mOptions & kButtonCancel) != 0; }
  bool Press() override;
  // Closes, posts the command and runs the action; true when the action removed the
  // button from the window tree.
  bool Activate() override;

  virtual void OnStateChanged(u32 newState, u32 oldState);
  virtual void SetState(u32 state);

  u32 GetState() const { return mState; }
  void SetType(i32 type) { mType = static_cast<i32>(static_cast<u32>(type) << 28) >> 28; }
  i32 GetType() const { return mType; }
  u32 GetOptions() const { return mOptions; }
  bool IsOn() const override { return (mOptions & kButtonOn) != 0; }
  void SetOn(bool on) override;
  void Toggle();
  // Slot 1 plays on a press, slot 2 when the pointer comes over the button.
  void SetSound(TStr name, i32 slot);
  const std::shared_ptr<TSound>& GetSound(i32 slot) const { return mSounds[slot]; }
  // Copies the mask's pixels; a mask that cannot be locked leaves the previous copy.
  void SetMask(const TTextureRef& mask);
  // 0xAARRGGBB rows of width pixels, pitch pixels apart.
  void SetMaskPixels(const u32* pixels, i32 width, i32 height, i32 pitch);
  void SetLabel(TStr text) override;
  TStr GetLabel() const override;
  // The script action: a LuaAction over the function.
  void SetScriptAction(TLuaFunction* function) override { SetAction(new LuaAction(function)); }
  void DropHover() override { OnMouseLeave(); }
  // Owned from now on; null allowed.
  void SetAction(Action* action);
  Action* GetAction() const { return mAction; }
  // True (after leaving) when the point is outside the hit area.
  bool LeaveIfOutside(const TPoint& point);

 private:
  i32 mType = kButtonPush;
  u32 mState = kButtonIdle;
  u32 mOptions = 0;
  Action* mAction = nullptr;
  std::shared_ptr<TSound> mSounds[3];
  std::vector<TColor32> mMask;
  i32 mMaskWidth = 0;
  i32 mMaskHeight = 0;
};

// Keeps a radio group exclusive: mode 0 finds the group start before self, mode 1 walks
// from it to the next group start and switches the other buttons off.
class TRadioButtonSpider : public TWindowSpider {
 public:
  explicit TRadioButtonSpider(TWindow* self) : mSelf(self) {}
  bool Visit(TWindow* window) override;
  void SetMode(u32 mode) { mMode = mode; }

 private:
  u32 mMode = 0;
  bool mFound = false;
  TWindow* mGroupStart = nullptr;
  TWindow* mSelf;
};
