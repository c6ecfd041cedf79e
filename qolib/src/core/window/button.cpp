/*
 * Turns mouse events into button states, sounds, visible layers and messages. OnMouseDown,
 * OnMouseMove and OnMouseUp move mState and first or last ask LeaveIfOutside whether the point
 * still hits the button; a release inside a pressed button goes through Press to Activate, which
 * runs the action and posts the command. SetState passes through OnStateChanged, which picks the
 * layer from state, type and the on flag. An action can close the dialog around the button, so the
 * results of Activate and Press tell the caller whether to carry on.
 */
#include "core/window/button.h"

#include "core/graphics/texture.h"
#include "core/script/luaobjectwrapper.h"
#include "core/script/luastackguard.h"
#include "core/script/luatable.h"
#include "core/window/image.h"
#include "core/window/message.h"
#include "core/window/modalwindow.h"
#include "core/window/text.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "core/window/windowstyle.h"
#include "win/shell/settings.h"
#include "win/sound/sound.h"
#include "win/sound/soundinstance.h"

namespace {

TWindowManager* Manager() { return TWindowManager::GetInstance(); }

// The name of the button whose action runs, handed to the script as a value.
int ReturnButtonName(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}

// Darker than this in red, green and blue is outside a mask.
constexpr u32 kMaskThreshold = 20;

}  // namespace

TWindow* TButton::ClassId() { return new TButton; }

TButton::TButton() : TWindowButton(4) {}

TButton::~TButton() {
  // Stops mouse tracking of a button destroyed while not idle, so the manager does not keep
  // tracking it.
  TButton::OnMouseLeave();
  delete mAction;
}

TButton::LuaAction::~LuaAction() { delete mFunction; }

void TButton::LuaAction::Run(TButton* button) {
  const TStr name = button->GetName();
  TMessage* message = new TMessage(kMessageCommand, TStr("LuaAction:") + name, nullptr);
  TWindowManager* manager = Manager();
  if (!manager) {
    // The message has not been handed to a manager yet, so it is freed here.
    delete message;
    return;
  }
  if (TWindowScript* script = manager->GetScript()) {
    lua_State* L = script->GetState();
    TLuaStackGuard guard(L);
    lua_pushlstring(L, name.CStr(), static_cast<size_t>(name.Length()));
    lua_pushcclosure(L, &ReturnButtonName, 1);
    // Set anew before each action, so the function gives the name of the button whose action ran
    // last.
    lua_setglobal(L, "GetButtonName");
  }
  manager->SendScriptMessage(message, mFunction);
}

bool TButton::OnAttach() {
  SetState(kButtonIdle);
  return true;
}

void TButton::Init(TWindowStyle& style) {
  TWindow::Init(style);
  const TStr sound = style.GetString("sound", TStr());
  const TStr rollover = style.GetString("rolloversound", TStr());
  const TStr mask = style.GetString("mask", TStr());
  // Has to precede the "on" option, because SetOn treats a radio button differently.
  SetType(GetStyleInt(style, "type", kButtonPush));
  const f32 scale = static_cast<f32>(style.GetNumber("scale", 1.0));
  const bool sendToParent = style.GetBool("sendToParent", false);
  const bool beginGroup = style.GetBool("beginGroup", false);
  const bool close = style.GetBool("close", false);
  const bool isDefault = style.GetBool("default", false);
  const bool cancel = style.GetBool("cancel", false);
  // Before the options: a radio button made "on" finds its group without its own mark.
  if (style.GetBool("on", false)) SetOn(true);
  if (beginGroup) AddFlags(kWindowRadioStart);
  if (sendToParent) mOptions |= kButtonSendToParent;
  if (close) mOptions |= kButtonClose;
  if (isDefault) mOptions |= kButtonDefault;
  if (cancel) mOptions |= kButtonCancel;
  if (!sound.IsEmpty()) SetSound(sound, 1);
  if (!rollover.IsEmpty()) SetSound(rollover, 2);
  if (!mask.IsEmpty()) SetMask(TTexture::Get(mask, 0));

  if (std::unique_ptr<TLuaTable> graphics{style.GetTable("graphics")}) {
    const i32 count = mType == kButtonPush ? 3 : 4;
    const u32 flip = (style.GetBool("hflip", false) ? 1u : 0u) | (style.GetBool("vflip", false) ? 2u : 0u);
    const bool rotate = style.GetBool("rotate", false);
    for (i32 i = 0; i < count; ++i) {
      // Script tables count from 1, layers from 0. An empty name leaves its layer without an image
      // but does not shift the later ones.
      const TStr name = graphics->GetString(i + 1, TStr());
      TImage* image = nullptr;
      if (!name.IsEmpty()) {
        image = new TImage(true);
        image->SetTexture(TTexture::Get(name, 0), scale);
        image->SetName(TStr::Format("image%d", i));
        image->SetFlip(flip);
        image->SetRotate(rotate);
      }
      SetLayer(i);
      if (image) AddChild(image, true);
    }
    FitToChildren();
  }
  if (TLuaFunction* command = style.GetFunction("command")) SetAction(new LuaAction(command));
  // Children added from now on (a label) belong to every layer.
  SetLayer(-1);
}

void TButton::PostCreate(TWindowStyle& style) {
  TWindow::PostCreate(style);
  // Init ends with layer -1 selected; this picks the layer that belongs to the idle state.
  SetState(kButtonIdle);
}

void TButton::SetState(u32 state) {
  const u32 old = mState;
  mState = state & 7u;
  // Called even when the state stays the same, which lets SetOn and Toggle refresh the layer
  // through SetState(mState).
  OnStateChanged(mState, old);
}

void TButton::OnStateChanged(u32 newState, u32 oldState) {
  // The pressed state makes no sound here: Press plays slot 1 on release, so a press dragged off
  // the button stays silent. The bound of 3 keeps the index inside mSounds.
  if (newState != oldState && newState != kButtonPressed && oldState != kButtonPressing &&
      (GetFlags() & kWindowVisible) && newState < 3 && mSounds[newState])
    mSounds[newState]->Play(false);
  if (newState > kButtonHover) return;
  if (mType == kButtonPush) {
    SetLayer(static_cast<i32>(newState));
  } else if (mType == kButtonToggle || mType == kButtonRadio) {
    const bool on = IsOn();
    static const i32 kLayers[3][2] = {{0, 1}, {1, 0}, {2, 3}};  // [state][on]
    // In state 1 a button that is on shows layer 0, the one an off button shows in state 0. Layer
    // 3 is needed only for state 2 while on, hence the fourth graphic read by Init.
    SetLayer(kLayers[newState][on ? 1 : 0]);
  }
}

void TButton::SetOn(bool on) {
  // The first walk finds the start of this button's group, the second switches the group's other
  // buttons off. Those calls pass false and so do not start walks of their own.
  if (mType == kButtonRadio && on && GetParent()) {
    TRadioButtonSpider spider(this);
    GetParent()->ApplySpider(spider, true);
    spider.SetMode(1);
    GetParent()->ApplySpider(spider, true);
  }
  mOptions = on ? mOptions | kButtonOn : mOptions & ~kButtonOn;
  SetState(mState);
  if (TWindowManager* manager = Manager()) manager->SetDirty();
}

void TButton::Toggle() {
  mOptions ^= kButtonOn;
  SetState(mState);
}

void TButton::SetSound(TStr name, i32 slot) {
  if (slot >= 0 && slot < 3) mSounds[slot] = TSound::Get(name, true, 0);
}

void TButton::SetMask(const TTextureRef& mask) {
  void* pixels = nullptr;
  i32 pitch = 0;
  if (!mask || !mask->Lock(&pixels, &pitch)) return;
  // The pixels are copied, so the texture can be unlocked right after.
  SetMaskPixels(static_cast<const u32*>(pixels), mask->GetWidth(), mask->GetHeight(), pitch);
  mask->Unlock();
}

void TButton::SetMaskPixels(const u32* pixels, i32 width, i32 height, i32 pitch) {
  mMaskWidth = width;
  mMaskHeight = height;
  mMask.assign(static_cast<size_t>(width) * static_cast<size_t>(height), TColor32());
  for (i32 y = 0; y < height; ++y)
    for (i32 x = 0; x < width; ++x)
      mMask[static_cast<size_t>(y) * width + x] = TColor32(pixels[static_cast<size_t>(y) * pitch + x]);
}

void TButton::SetLabel(TStr text) {
  if (TText* label = WindowCast<TText>(FindWindowByName("label", -1))) label->SetLabel(text);
}

TStr TButton::GetLabel() const {
  // The search does not change the tree; it is only declared without const.
  TText* label = WindowCast<TText>(const_cast<TButton*>(this)->FindWindowByName("label", -1));
  return label ? label->GetLabel() : TStr();
}

void TButton::SetAction(Action* action) {
  // Setting the same action again must not delete it, as the button owns its action.
  if (action == mAction) return;
  delete mAction;
  mAction = action;
}

// Takes a point relative to the button's top left corner. When it misses the rectangle or the
// mask, the button goes idle and the result is true; without a mask the rectangle alone decides.
bool TButton::LeaveIfOutside(const TPoint& p) {
  if (p.x < 0 || p.y < 0 || p.x >= GetWidth() || p.y >= GetHeight()) {
    OnMouseLeave();
    return true;
  }
  if (mMask.empty() || mMaskWidth <= 0 || mMaskHeight <= 0) return false;
  const f64 sx = static_cast<f64>(GetWidth()) / mMaskWidth, sy = static_cast<f64>(GetHeight()) / mMaskHeight;
  i32 mx, my;
  // For a button 200 wide and a mask 100 wide sx is 2: x = 30 reads column 15 with the setting and
  // column 60 without it.
  if (IsEnabled("fixbuttonmask")) {
    mx = static_cast<i32>(p.x / sx);
    my = static_cast<i32>(p.y / sy);
  } else {
    // Without the setting the mask is sampled at the point times the ratio.
    mx = static_cast<i32>(p.x * sx);
    my = static_cast<i32>(p.y * sy);
  }
  if (mx >= mMaskWidth || my >= mMaskHeight) {
    OnMouseLeave();
    return true;
  }
  const u32 argb = mMask[static_cast<size_t>(my) * mMaskWidth + mx].mArgb;
  // All three channels must be below 20: (19, 19, 19) is outside, (0, 0, 20) inside. Alpha plays
  // no part.
  if (((argb >> 16) & 0xFF) < kMaskThreshold && ((argb >> 8) & 0xFF) < kMaskThreshold &&
      (argb & 0xFF) < kMaskThreshold) {
    OnMouseLeave();
    return true;
  }
  return false;
}

bool TButton::OnMouseDown(const TPoint& point) {
  if (mState == kButtonIdle)
    if (TWindowManager* manager = Manager()) manager->TrackMouse(this);
  SetState(kButtonPressed);
  // Follows SetState because OnMouseLeave acts only on a button that is not idle; a press outside
  // the mask is thus untracked and idle again.
  LeaveIfOutside(point);
  return true;
}

bool TButton::OnMouseMove(const TPoint& point) {
  if (LeaveIfOutside(point)) return false;
  if (mState == kButtonIdle) {
    SetState(kButtonHover);
    if (TWindowManager* manager = Manager()) manager->TrackMouse(this);
  }
  return true;
}

bool TButton::OnMouseUp(const TPoint& point) {
  // Idle here means the pointer left after the press, which cancels the click.
  if (mState == kButtonIdle) return true;
  if (LeaveIfOutside(point)) return true;
  // On false Press has already made the button idle, so hover must not be set again.
  if (mState == kButtonPressed && !Press()) return true;
  // The action may have hidden the button.
  if (IsVisible())
    SetState(kButtonHover);
  else
    OnMouseLeave();
  return true;
}

bool TButton::OnMouseLeave() {
  if (mState != kButtonIdle) {
    if (TWindowManager* manager = Manager()) manager->UntrackMouse(this);
    SetState(kButtonIdle);
  }
  return true;
}

bool TButton::Press() {
  OnStateChanged(kButtonPressing, kButtonPressed);
  if (mSounds[1] && IsVisible()) mSounds[1]->Play(false);
  if (Activate()) {
    OnMouseLeave();
    return false;
  }
  // The on flag changes after Activate, so an action that asks IsOn while it runs still gets the
  // old value.
  if (mType == kButtonRadio)
    SetOn(true);
  else if (mType == kButtonToggle)
    Toggle();
  TWindowManager* manager = Manager();
  // A dialog opened or closed by the click changes the top modal; the button is then no longer in
  // front and goes idle.
  if (manager && manager->GetTopModal() != GetModalParent()) {
    OnMouseLeave();
    return false;
  }
  return true;
}

// Returns true only when the action took the button out of the screen's tree.
bool TButton::Activate() {
  TWindowManager* manager = Manager();
  if (!manager) return false;
  TModalWindow* modal = GetModalParent();
  if ((mOptions & kButtonClose) && modal) {
    manager->PostMessage(new TMessage(kMessageClose, modal->GetIdText(), nullptr));
    if (TWindowScript* script = manager->GetScript()) script->SetString("gReturnValue", GetName());
  }
  TWindow* target = GetParent();
  if (mOptions & kButtonSendToParent) {
    TModalWindow* top = manager->GetTopModal();
    target = top ? top->GetParent() : nullptr;
  }
  // Built before the action runs, while name and target can still be read from the button.
  TMessage* command = new TMessage(kMessageButton, GetName(), target);
  if (!mAction) {
    manager->PostMessage(command);
    return false;
  }
  mAction->Run(this);
  // The action may have closed the dialog: look whether the button is still shown.
  bool inTree = false;
  for (TWindow* w = GetParent(); w && !inTree; w = w->GetParent()) inTree = w == manager->GetScreen();
  if (inTree) {
    manager->PostMessage(command);
    return false;
  }
  // A removed button's own parent is no longer a valid place to send to, so the command is
  // dropped; with kButtonSendToParent the target lies outside the dialog and the command still
  // goes out.
  if (mOptions & kButtonSendToParent)
    manager->PostMessage(command);
  else
    delete command;
  return true;
}

// Mode 0 remembers the latest group start up to and including mSelf; mode 1 switches off the
// buttons from that start to the next one. For A (start), B, C (start), D with D as mSelf, mode 0
// ends with C, and mode 1 switches off C but neither A nor B.
bool TRadioButtonSpider::Visit(TWindow* window) {
  const bool starts = (window->GetFlags() & kWindowRadioStart) != 0;
  if (mMode == 0) {
    if (starts) mGroupStart = window;
    return window != mSelf;
  }
  // Tested before mFound is set, or the group's own start would count as the next group.
  if (mFound && starts) return false;
  if (!mFound && window == mGroupStart && mGroupStart) mFound = true;
  if (mFound && window != mSelf)
    if (TButton* button = WindowCast<TButton>(window)) button->SetOn(false);
  return true;
}
