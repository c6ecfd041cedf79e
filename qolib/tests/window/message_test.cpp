// Messages: dispatch to listeners, targets and default receivers, hand-over to the window
// script (queued, resumed into, or dropped), ownership of every message on each road, and
// the message box's text reaching the script as a value.
#include "core/script/luabind.h"
#include "core/script/luastackguard.h"
#include "windowfixture.h"
#include "../support/chunkplace.h"

namespace {

// Follows messages from the moment they are posted to the place where they end: a listener, a
// window, the script or deletion. Windows and listeners log what they are offered, while
// TCountedMessage counts its living objects, so each test checks both the route and the ownership.
// A message that no one takes becomes a Lua value, and from then on the garbage collector decides
// when it dies. For that reason tests drop the script's references and call Collect before they
// count.
typedef std::vector<std::string> TLines;

// Takes messages of one type.
class TTypeListener : public TMessageListener {
 public:
  explicit TTypeListener(u32 type) : mType(type) {}
  // Logs before deciding, so messages it declines show up too. Returning true takes the message
  // and ends its way; false lets it go on to the windows.
  bool OnMessage(TMessage* message) override {
    Record("listener " + std::to_string(message->GetType()) + " " + message->GetName().CStr());
    return message->GetType() == mType;
  }

 private:
  u32 mType;
};

class MessageTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    // The count is static and would otherwise carry over from an earlier test.
    TCountedMessage::sAlive = 0;
    // What the support library provides: the queues the script reads.
    Run("gMessageQueue = {}; gCommandQueue = {}");
  }
  void TearDown() override {
    // The base goes first, because the manager and the script may still hold messages; the count
    // means something only after they have let go.
    TWindowTest::TearDown();
    EXPECT_EQ(TCountedMessage::sAlive, 0) << "every message was deleted by whoever held it last";
  }
  // Names of the messages in gMessageQueue, by their fields as the script reads them.
  std::string ScriptQueue() {
    // Each message becomes "type:name;", so two named ones read "4:one;4:two;".
    Run("local s = '' for i, m in ipairs(gMessageQueue) do s = s .. m.type .. ':' .. m.name .. ';' end gQueueText = s");
    return mScript->GetString("gQueueText").CStr();
  }
  // In Lua 5.0 a threshold below the memory in use starts a full collection at once.
  void Collect() { lua_setgcthreshold(L(), 0); }
};

TEST_F(MessageTest, TargetlessMessagesGoToListenersThenTheFocusWindowThenTheTopModal) {
  InstallScreen();
  TProbeModal* dialog = new TProbeModal("dialog");
  mManager->PushModal(dialog);
  TProbeWindow* field = AddProbe(dialog, "field", TRect(0, 0, 5, 5));
  mManager->AddListener(new TTypeListener(kMessageButton));
  TakeLog();
  // The listener takes this one, so no window logs it. The next has another type, so it passes the
  // listener and reaches the windows.
  mManager->PostMessage(new TCountedMessage(kMessageButton, "ok"));
  mManager->PostMessage(new TCountedMessage(kMessageNamed, "one"));
  // Set after posting but before delivery, and "one" still goes to the field first: the receiver
  // is looked up at delivery.
  mManager->SetFocus(field);
  mManager->ProcessMessages();
  mManager->SetFocus(nullptr);
  mManager->PostMessage(new TCountedMessage(kMessageNamed, "two"));
  mManager->ProcessMessages();
  const TLines log = TakeLog();
  EXPECT_EQ(log, (TLines{"field.focus from dialog", "listener 3 ok", "listener 4 one", "field.message 4 one", "dialog.message 4 one",
                         "listener 4 two", "dialog.message 4 two"}));
  EXPECT_EQ(ScriptQueue(), "4:one;4:two;") << "unhandled messages end in the script's queue";
  // The two unhandled messages belong to values in this table, so they die once it is dropped and
  // collected.
  Run("gMessageQueue = {}");
  Collect();
}

TEST_F(MessageTest, AMessageForAWindowDeletedLaterLosesItsTarget) {
  InstallScreen();
  TProbeModal* dialog = new TProbeModal("dialog");
  mManager->PushModal(dialog);
  TProbeWindow* panel = AddProbe(dialog, "panel", TRect(0, 0, 5, 5));
  TProbeWindow* button = AddProbe(panel, "button", TRect(0, 0, 5, 5));
  button->mSetup.takesMessages = true;
  dialog->mSetup.takesMessages = true;
  TakeLog();
  // The target is the button, but it is its parent panel that gets queued for deletion. That has
  // to clear the target as well, or the delivery would reach into a window on its way out.
  mManager->PostMessage(new TCountedMessage(kMessageButton, "press", button));
  dialog->RemoveChild(panel);
  mManager->DeleteWindowLater(panel);
  mManager->ProcessMessages();
  EXPECT_EQ(Filter(TakeLog(), ""), TLines{"dialog.message 3 press"}) << "the top modal window instead";
}

TEST_F(MessageTest, QuitMessageEndsTheLoopWithoutReachingAWindow) {
  InstallScreen();
  mManager->PostMessage(new TCountedMessage(kMessageQuit, "bye"));
  mManager->ProcessMessages();
  EXPECT_EQ(mHost.mQuits, 1);
  // The log may hold one entry in all, so a delivery to a window would show as one too many.
  EXPECT_TRUE(Filter(TakeLog(), "").size() == 1);
}

TEST_F(MessageTest, AMessageWithNowhereToGoIsDeleted) {
  // Posted before InstallScreen, while there is no modal window to fall back on.
  mManager->PostMessage(new TCountedMessage(kMessageNamed, "lost"));
  mManager->ProcessMessages();
  EXPECT_EQ(TCountedMessage::sAlive, 0) << "no focus window and no modal window";
  // This window has no parent, so the message climbs out of the tree straight away. SendMessage
  // owns it and has to delete it.
  TWindow loose;
  loose.SendMessage(new TCountedMessage(kMessageNamed, "dropped"));
  EXPECT_EQ(TCountedMessage::sAlive, 0) << "left the tree without meeting a modal window";
  InstallScreen();
  mManager->SetScript(nullptr);
  mManager->GetScreen()->SendMessage(new TCountedMessage(kMessageNamed, "no script"));
  EXPECT_EQ(TCountedMessage::sAlive, 0) << "no script to take it";
  // The manager gets its script back before the fixture is torn down.
  mManager->SetScript(mScript);
}

TEST_F(MessageTest, ScriptMessageValuesReadTypeAndNameAndOwnTheirMessage) {
  // The Lua value takes over the message, so nothing here deletes it.
  PushScriptMessage(L(), new TCountedMessage(kMessageButton, "ok"));
  lua_setglobal(L(), "m");
  Run("gType = m.type; gName = m.name; gTarget = tostring(m.target)");
  EXPECT_EQ(mScript->GetNumber("gType"), 3);
  EXPECT_STREQ(mScript->GetString("gName").CStr(), "ok");
  EXPECT_STREQ(mScript->GetString("gTarget").CStr(), "nil");
  EXPECT_EQ(TCountedMessage::sAlive, 1);
  // Dropping the last reference is not enough by itself; the message lives until the collection
  // below.
  Run("m = nil");
  Collect();
  EXPECT_EQ(TCountedMessage::sAlive, 0) << "the collector deletes the message";
}

TEST_F(MessageTest, WrapperOfAScriptMessageIsFreedWhenItsValueGoesBackToTheScript) {
  InstallScreen();
  PushScriptMessage(L(), new TCountedMessage(kMessageNamed, "from script"));
  // Wraps the script message on top of the Lua stack, so it refers to that message instead of
  // holding a second one.
  TLuaMessageWrapper* copy = new TLuaMessageWrapper(L());
  EXPECT_EQ(copy->GetType(), kMessageNamed);
  EXPECT_STREQ(copy->GetName().CStr(), "from script");
  EXPECT_EQ(GetMessageArgument(copy)->GetName(), TStr("from script"));
  EXPECT_NE(GetMessageArgument(copy), copy) << "listeners see the script's own message";
  // The manager owns the wrapper from here and frees it once the script has its value back. A
  // reference left behind would keep the script's message alive and the last count at 1.
  mManager->PostMessage(copy);
  mManager->ProcessMessages();
  EXPECT_EQ(ScriptQueue(), "4:from script;");
  Run("gMessageQueue = {}");
  Collect();
  EXPECT_EQ(TCountedMessage::sAlive, 0) << "nothing keeps the script's message once the queue lets it go";
}

// A script suspended in HandleGetMessage is resumed with the message (and the command).
TEST_F(MessageTest, ScriptWaitingForAMessageIsResumedWithIt) {
  // This fixture makes the wait function available to the script by itself, under the name the
  // loop below calls.
  PushLuaMemberClosure(L(), mScript, &TWindowScript::HandleGetMessage);
  lua_setglobal(L(), "HandleGetMessage");
  Run("function gCommand() gCommandRan = (gCommandRan or 0) + 1 end");
  lua_getglobal(L(), "gCommand");
  // Takes the function from the top of the stack, so it has to follow lua_getglobal directly.
  TLuaFunction command(L());
  EXPECT_EQ(mScript->GetWaitState(), TWindowScript::kWaitInitial);
  // The returned function runs as a coroutine and stops inside HandleGetMessage, which is what
  // sets the wait state checked below.
  Run("return function() while true do local m, c = HandleGetMessage() "
      "gGot = (gGot or '') .. m.type .. ':' .. m.name .. ';' if c then c() end end end");
  ASSERT_TRUE(mScript->IsSuspended());
  EXPECT_EQ(mScript->GetWaitState(), TWindowScript::kWaitMessage);
  // True means the script took the message. It is resumed inside this call, so gGot already holds
  // the entry when it returns.
  EXPECT_TRUE(mScript->QueueMessage(new TCountedMessage(kMessageButton, "ok"), nullptr));
  EXPECT_TRUE(mScript->QueueMessage(nullptr, &command));
  EXPECT_STREQ(mScript->GetString("gGot").CStr(), "3:ok;8:;") << "a command alone comes with an empty type-8 message";
  EXPECT_EQ(mScript->GetNumber("gCommandRan"), 1);
  EXPECT_TRUE(mScript->IsSuspended());
  Collect();
}

// Suspended anywhere else: the command runs at once and the message is deleted.
TEST_F(MessageTest, ScriptSuspendedElsewhereRunsTheCommandAndDropsTheMessage) {
  TWindowScript other;
  lua_State* state = other.GetState();
  other.DoLuaString("function gCommand() gCommandRan = 1 end");
  lua_getglobal(state, "gCommand");
  TLuaFunction command(state);
  // Yields directly and not through HandleGetMessage, so the script is suspended but not waiting
  // for a message.
  other.DoLuaString("return function() coroutine.yield() end");
  ASSERT_TRUE(other.IsSuspended());
  // False tells that the message was not taken, although the command did run.
  EXPECT_FALSE(other.QueueMessage(new TCountedMessage(kMessageButton, "lost"), &command));
  EXPECT_EQ(other.GetNumber("gCommandRan"), 1);
  EXPECT_EQ(TCountedMessage::sAlive, 0) << "the dropped message is deleted";
  EXPECT_FALSE(other.QueueMessage(new TCountedMessage(kMessageButton, "lost"), nullptr));
  EXPECT_EQ(TCountedMessage::sAlive, 0);
}

TEST_F(MessageTest, MessageBoxHandsItsTextToTheScriptAsAValue) {
  InstallScreen();
  Run("function SetStyle(s) gStyle = s end "
      "function Text(t) gLabel = t.label end "
      "function MakeDialog(t) end gStyleName = 'plain'");
  const char* text = "He said \"hi\"\r\nthen ]] os.exit() --[[";
  // The last argument names a script global that holds the style, so SetStyle receives 'plain' and
  // not the name. The line break in the text arrives as <br>.
  mManager->MessageBox(mManager->GetScreen(), text, "gStyleName");
  EXPECT_STREQ(mScript->GetString("gLabel").CStr(), "He said \"hi\"<br>then ]] os.exit() --[[");
  EXPECT_STREQ(mScript->GetString("gStyle").CStr(), "plain");
  EXPECT_EQ(mScript->GetBuildStack().size(), 1u) << "the parent was pushed and popped again";
}

// The window state's chunks of the engine (the support library, the class constructors,
// a message box's) are marked by what the engine loaded, not by their names.
TEST_F(MessageTest, AScriptsChunkNamedLikeAnEngineChunkNamesItsOwnPlace) {
  InstallScreen();
  Run("function SetStyle(s) end function Text(t) end function MakeDialog(t) end gStyleName = 'plain'");
  // Makes the engine load its own message box chunk first, so that a script chunk of the same name
  // comes second.
  mManager->MessageBox(mManager->GetScreen(), "text", "gStyleName");
  // Each script chunk still reports its own place, for example [string "MessageBox"]:1: boom.
  for (const char* name : {"luasupport.lua", "RegisterWindowClass", "MessageBox", "TDialog"})
    EXPECT_EQ(MessageOfChunkNamed(L(), name), "[string \"" + std::string(name) + "\"]:1: boom");
}

TEST_F(MessageTest, ScriptLinkOfTheManager) {
  InstallScreen();
  Run("SetTopModalOnly(true)");
  TProbeModal* top = new TProbeModal("top");
  mManager->PushModal(top);
  EXPECT_EQ(mScript->GetBuildWindow(), top) << "each pushed modal window builds its own contents";
  // One push is followed by two pops, so the second pop goes beyond what was added here.
  mScript->PushBuildWindow(mManager->GetScreen());
  mScript->PopWindow();
  mScript->PopWindow();
  EXPECT_EQ(mScript->GetBuildStack().size(), 1u) << "the last entry stays";
  mManager->PopModal();
  EXPECT_EQ(mScript->GetBuildWindow(), mManager->GetScreen());
  // Returns the value from before the call: false at first, then the true that was just set.
  EXPECT_FALSE(mManager->SwapScriptFlag(true));
  EXPECT_TRUE(mManager->SwapScriptFlag(false));
  // The same global is read both ways: as a number it loses its fraction, as text it stays whole.
  Run("gReturnValue = 42.9");
  EXPECT_EQ(mManager->GetReturnValue(), 42);
  EXPECT_STREQ(mManager->GetReturnString().CStr(), "42.9");
  mManager->RegisterWindowClass("Panel", TWindow::GetClassId());
  mManager->RegisterWindowClass("Panel", TLayeredWindow::GetClassId());
  EXPECT_EQ(mScript->GetWindowCreator("Panel"), TLayeredWindow::GetClassId()) << "the later creator";
  // The registered class is a Lua function that reports its name to Creating and returns another
  // function instead of making the window at once.
  Run("function Creating(name, t) gCreating = name end function DoWindow(t) end "
      "local f = Panel { x = 1 } gMade = type(f)");
  EXPECT_STREQ(mScript->GetString("gCreating").CStr(), "Panel");
  EXPECT_STREQ(mScript->GetString("gMade").CStr(), "function");
  mManager->RunScriptString(mManager->GetScreen(), "gRan = 1");
  EXPECT_EQ(mScript->GetNumber("gRan"), 1);
}

}  // namespace
