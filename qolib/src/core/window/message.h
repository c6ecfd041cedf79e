// TMessage: a typed, named message between windows and the window script, with an
// optional target window. Script-made messages travel inside a script value; a
// TLuaMessageWrapper carries a copy of one through the engine.
#pragma once

#include "core/base/tstr.h"
#include "core/script/luaobjectwrapper.h"

class TWindow;

// Message types.
enum : u32 {
  kMessageScript = 0,       // script-made, before its fields are copied
  kMessageClose = 1,        // name: the identifying text of the modal window to close
  kMessageEnter = 2,        // Enter or Escape no button took
  kMessageButton = 3,       // name: the pressed button's name
  kMessageNamed = 4,        // "mouse:up", "raw:" + key, script-posted names
  kMessageQuit = 5,
  kMessageModalDeleted = 6,  // name: the deleted modal window's identifying text
  kMessageTextChanged = 7,
  kMessageCommand = 8,      // a script action, or a command without a message
  kMessageSliderValue = 9,
  kMessageSliderRelease = 10,
  kMessageSliderRailDown = 11,
  kMessageSliderRailUp = 12,
  kMessageUser = 1000,
};

typedef const void* TMessageClassId;

class TMessage {
 public:
  TMessage(u32 type, TStr name, TWindow* target) : mType(type), mName(name), mTarget(target) {}
  virtual ~TMessage() = default;
  TMessage(const TMessage&) = delete;
  TMessage& operator=(const TMessage&) = delete;

  static TMessageClassId GetClassId();
  virtual const char* GetClassName() const { return "TMessage"; }
  virtual bool IsA(TMessageClassId id) const { return id == GetClassId(); }

  u32 GetType() const { return mType; }
  void SetType(u32 type) { mType = type; }
  const TStr& GetName() const { return mName; }
  void SetName(const TStr& name) { mName = name; }
  TWindow* GetTarget() const { return mTarget; }
  void SetTarget(TWindow* target) { mTarget = target; }

 private:
  u32 mType;
  TStr mName;
  TWindow* mTarget;
};

// Keeps a script message value alive in the registry while it exists.
class TLuaMessage : public TLuaObjectWrapper {
 public:
  explicit TLuaMessage(lua_State* L) : TLuaObjectWrapper(L) {}
};

// A copy of a script message: made from the message value on top of the stack (which it
// keeps), with that message's type, name and target.
class TLuaMessageWrapper : public TMessage, public TLuaMessage {
 public:
  explicit TLuaMessageWrapper(lua_State* L);

  static TMessageClassId GetClassId();
  const char* GetClassName() const override { return "TLuaMessageWrapper"; }
  bool IsA(TMessageClassId id) const override { return id == GetClassId() || TMessage::IsA(id); }
};

// The registry key of the script message metatable.
extern const char* const kMessageMetatable;  // "qoMessageMetatable"

// Pushes a new script value for the message; the script owns the message from then on
// (its collector deletes it).
void PushScriptMessage(lua_State* L, TMessage* message);
// The message inside a script message value at index; null for any other value.
TMessage* ToScriptMessage(lua_State* L, i32 index);
// The message inside the kept script value; null when it holds none.
TMessage* ToLuaMessage(TLuaMessage& message);
// The message a dispatch offers to listeners and focus children: for a copy of a script
// message the script's own message, else the message itself.
TMessage* GetMessageArgument(TMessage* message);
