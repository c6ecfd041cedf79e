// The window script: windows built from script tables, the coroutine message loop, the
// wait with a timeout on the fake clock and the support library's modal loops.
#include "core/window/message.h"
#include "scriptfixture.h"

namespace {

// Tests that need to wait have their chunk return a function. It runs as a coroutine and is
// already suspended in its wait when Run comes back. Eval gives the text of an expression, with
// nil as "nil" and a table as "table#" and its length.
class WindowScriptTest : public TScriptTest {};

TEST_F(WindowScriptTest, ATableBuildsAWindowTreeUnderTheBuildWindow) {
  RegisterFakeWidgets();
  Run("MakeDialog { Window { name='panel', x=10, y=20, w=300, h=200,"
      "  Text { name='caption', label='Hello', x=5, y=5, w=100, h=20 },"
      "  Window { name='inner', x=kCenter, y=kCenter, w=100, h=50 } } }");
  TWindow* panel = mScreen->FindWindowByName("panel", 1);
  ASSERT_NE(panel, nullptr);
  // The text is left, top, right, bottom, so the width and height are added to the corner: 10+300
  // = 310 and 20+200 = 220.
  EXPECT_EQ(Str(panel->GetRect()), "10,20,310,220");
  TFakeText* caption = WindowCast<TFakeText>(panel->FindWindowByName("caption", 1));
  ASSERT_NE(caption, nullptr) << "the class table maps \"Text\" to its creator";
  EXPECT_STREQ(caption->mLabel.CStr(), "Hello");
  TWindow* inner = panel->FindWindowByName("inner", 1);
  ASSERT_NE(inner, nullptr);
  // (300-100)/2 = 100 and (200-50)/2 = 75. The rectangle is relative to the panel, otherwise the
  // panel's corner of 10,20 would be added.
  EXPECT_EQ(Str(inner->GetRect()), "100,75,200,125") << "centred in the parent";
  // The one entry left is the screen. A window that failed to pop itself would become the parent
  // of whatever is built next.
  EXPECT_EQ(mScript->GetBuildStack().size(), 1u) << "every window popped itself after its children";
  EXPECT_EQ(mScript->GetBuildWindow(), mScreen);
  EXPECT_EQ(Eval("gDialogWidth") + "x" + Eval("gDialogHeight"), "100x50") << "the window created last";
}

TEST_F(WindowScriptTest, UnknownTypenamesAndRefusedWindowsCreateNothing) {
  // Three ways to fail: a typename nobody registered, a table without a typename, and an argument
  // that is no table.
  Run("GenericCreate { typename='Nothing', name='x' } GenericCreate { name='y' } GenericCreate( 'text' )");
  EXPECT_TRUE(mScreen->GetChildren().empty());
  EXPECT_EQ(mScript->GetWindowCreator("Nothing"), nullptr);
  mScript->RegisterWindowClass("Refusing", []() -> TWindow* {
    TProbeWindow* probe = new TProbeWindow("refusing");
    // The creator succeeds but the window then declines its parent. At that point no tree holds
    // it, so the script code has to delete it, exactly once.
    probe->mSetup.refusesAttach = true;
    return probe;
  });
  Run("MakeDialog { Refusing { name='r' } }");
  EXPECT_TRUE(mScreen->GetChildren().empty());
  EXPECT_EQ(Filter(TakeLog(), "refusing.deleted").size(), 1u) << "a refused window is not leaked";
  EXPECT_EQ(mScript->GetBuildStack().size(), 1u);
}

TEST_F(WindowScriptTest, ClassNamesReachTheScriptAsValues) {
  mScript->RegisterWindowClass("Odd", &TWindow::ClassId);
  // Calling a class name does not create the window yet. It returns a function that does so when
  // called, which lets a table list its children before their parent exists.
  Run("gMade = Odd { name='o' } gKind = type(gMade)");
  EXPECT_EQ(Eval("gKind"), "function");
  // The class name also writes itself into the table it is given, as the field typename.
  Run("local t = {} Odd(t) gType = t.typename");
  EXPECT_EQ(Global("gType"), "Odd");
  Run("gMade()");
  EXPECT_NE(mScreen->FindWindowByName("o", 1), nullptr);
}

TEST_F(WindowScriptTest, MessagesResumeTheWaitingScriptInOrder) {
  // Each turn adds "type:name;" to gSeen, so the text records both the content and the order of
  // the messages. The loop never ends, which is why the script is still suspended at the end.
  Run("gSeen = '' return function() while true do local m = WaitForMessage() "
      "if m then gSeen = gSeen .. m.type .. ':' .. m.name .. ';' end end end");
  ASSERT_TRUE(mScript->IsSuspended());
  mManager->SendScriptMessage(new TCountedMessage(kMessageButton, "first"), nullptr);
  mManager->SendScriptMessage(new TCountedMessage(kMessageNamed, "second"), nullptr);
  EXPECT_EQ(Global("gSeen"), "3:first;4:second;");
  EXPECT_TRUE(mScript->IsSuspended()) << "the script yields again after each message";
  // The message is a local of each loop turn, so the script no longer holds the two. After a
  // garbage collection the count of living messages has to be back at 0.
  Collect();
  EXPECT_EQ(TCountedMessage::sAlive, 0);
}

TEST_F(WindowScriptTest, MessagesQueuedWhileTheScriptRunsAreTakenNewestFirst) {
  mManager->SendScriptMessage(new TCountedMessage(kMessageButton, "older"), nullptr);
  mManager->SendScriptMessage(new TCountedMessage(kMessageButton, "newer"), nullptr);
  // No script is waiting here, so the two messages pile up in the script's queue. A waiting script
  // takes each one as it arrives and sees them in order, while this queue is emptied from its
  // newest end.
  EXPECT_EQ(Eval("gMessageQueue"), "table#2");
  Run("gSeen = '' return function() for i = 1, 2 do gSeen = gSeen .. WaitForMessage().name .. ';' end end");
  EXPECT_EQ(Global("gSeen"), "newer;older;");
}

TEST_F(WindowScriptTest, WaitWithATimeoutEndsOnTheFakeClock) {
  Run("gWoke = 0 return function() gGot = WaitForMessage(250) gWoke = GetTimer() end");
  ASSERT_TRUE(mScript->IsSuspended());
  Tick(100);
  EXPECT_TRUE(mScript->IsSuspended()) << "not due yet";
  // 100+150 reaches exactly the 250 asked for, so a wait is due at its limit and not one tick
  // later. The fake clock starts at 1000, hence the 1250 below.
  Tick(150);
  EXPECT_FALSE(mScript->IsSuspended());
  EXPECT_EQ(Global("gWoke"), "1250");
  EXPECT_EQ(Eval("gGot"), "nil") << "a wait that timed out gives no message";
}

TEST_F(WindowScriptTest, CommandsRunInsideTheWaitAndTheirResultIsYielded) {
  Run("function gCommand() gCommandRan = true return 'result' end");
  lua_getglobal(L(), "gCommand");
  // Built from the function that lua_getglobal has just put on the Lua stack, so the two lines
  // belong together.
  TLuaFunction command(L());
  Run("return function() gMessage = WaitForMessage() end");
  // No message is given, just the command. The script must already be waiting, because the command
  // runs inside that wait and its return value ends up in gYieldResult.
  mManager->SendScriptMessage(nullptr, &command);
  EXPECT_EQ(Eval("gCommandRan"), "true");
  EXPECT_EQ(Global("gYieldResult"), "result");
  Run("gMessageType = gMessage.type");
  EXPECT_EQ(Eval("gMessageType"), "8") << "a command alone comes with a command-only message";
}

TEST_F(WindowScriptTest, DoModalWithACloseButtonReturnsItsName) {
  RegisterFakeWidgets();
  // The button's command closes the dialog and passes 'close', which DoModal hands back as its
  // answer.
  WriteAsset("ask.lua",
             "MakeDialog { Window { name='body', w=200, h=100,"
             "  Button { name='close', x=10, y=10, w=80, h=20 } } }\n"
             "SetCommand( 'close', function() CloseWindow( 'close' ) end )\n");
  Run("return function() gAnswer = DoModal( 'ask.lua' ) end");
  ASSERT_TRUE(mScript->IsSuspended());
  // The screen and the dialog. The script stays suspended inside DoModal while the dialog is open.
  ASSERT_EQ(mManager->GetModalCount(), 2);
  TModalWindow* dialog = mManager->GetTopModal();
  EXPECT_STREQ(dialog->GetName().CStr(), "ask.lua");
  ASSERT_NE(WindowCast<TFakeButton>(dialog->FindWindowByName("close", -1)), nullptr);
  // The button spans 10 to 90 by 10 to 30 within the body, which gives no position of its own, so
  // this point hits it.
  Click(20, 15);
  Send(kEventMouseMove, 1, 1);  // deletes the popped dialog, which announces it
  // Delivers the notice of the deleted dialog to the script. DoModal is waiting for it and cannot
  // return before.
  mManager->ProcessMessages();
  EXPECT_EQ(mManager->GetModalCount(), 1);
  EXPECT_FALSE(mScript->IsSuspended());
  EXPECT_EQ(Global("gAnswer"), "close");
  EXPECT_EQ(Eval("gReturnValue"), "nil");
}

TEST_F(WindowScriptTest, ACloseNoticeForAnotherWindowIsKeptForItsOwnLoop) {
  Run("return function() gFirst = WaitForCloseMessage('aaa') WaitForCloseMessage('bbb') gDone = true end");
  mManager->SendScriptMessage(new TMessage(kMessageModalDeleted, "bbb", nullptr), nullptr);
  // The notice for "bbb" comes while the first loop waits for "aaa". It is stored by name instead
  // of being dropped, or the second loop would wait for a notice that had already passed.
  EXPECT_EQ(Eval("gClosedWindows.bbb"), "true");
  mManager->SendScriptMessage(new TMessage(kMessageModalDeleted, "aaa", nullptr), nullptr);
  EXPECT_EQ(Eval("gDone"), "nil") << "each turn of the loop waits for one message first";
  Tick(1);
  EXPECT_EQ(Eval("gDone"), "true") << "the second loop found its notice at the next task pass";
  // The entry is removed once used, so a later window of the same name does not count as closed
  // from the start.
  EXPECT_EQ(Eval("gClosedWindows.bbb"), "nil");
}

TEST_F(WindowScriptTest, DoMainWindowReturnsOnceItsWindowIsPopped) {
  WriteAsset("main.lua", "MakeDialog { Window { name='m', w=50, h=50 } }");
  Run("return function() DoMainWindow( 'main.lua' ) gBack = true end");
  ASSERT_EQ(mManager->GetModalCount(), 2);
  mManager->DoPopModal("main.lua");
  // The message has no meaning of its own. It wakes the loop, which then finds its window gone and
  // returns.
  mManager->SendScriptMessage(new TMessage(kMessageNamed, "tick", nullptr), nullptr);
  EXPECT_EQ(Eval("gBack"), "true");
}

TEST_F(WindowScriptTest, DisplayDialogHandsItsTableToTheDialogScript) {
  WriteAsset("dlg.lua", "gBody = gDialogTable.body");
  // The "]]" would end a Lua long string early. The body arriving whole shows that such text
  // survives the way to the dialog's script.
  Run("return function() gResult = DisplayDialog { 'dlg.lua', body = 'text ]] here' } end");
  EXPECT_EQ(Global("gBody"), "text ]] here");
  // The notice carries the window's id text, not its name. It is sent by hand and the dialog is
  // not popped, so the notice alone is enough to resume the script.
  mManager->SendScriptMessage(new TMessage(kMessageModalDeleted, mManager->GetTopModal()->GetIdText(), nullptr),
                              nullptr);
  EXPECT_FALSE(mScript->IsSuspended());
  Run("gResult = DisplayDialog { '' }");
  EXPECT_EQ(Eval("gResult"), "nil") << "an empty script name aborts";
}

TEST_F(WindowScriptTest, ASplashWithoutMovieOrImageReturnsAtOnceAndKeepsItsWindow) {
  // Run directly and not as a returned function. gBack being set when Run returns shows that no
  // wait took place.
  Run("DisplaySplash( 'intro.swf', nil, 1000 ) gBack = true");
  EXPECT_EQ(Eval("gBack"), "true");
  EXPECT_EQ(Eval("inMovie"), "false");
  EXPECT_EQ(mManager->GetModalCount(), 2);
  EXPECT_STREQ(mManager->GetTopModal()->GetName().CStr(), "DisplaySplash");
}

TEST_F(WindowScriptTest, ASplashImageShowsUntilItsTimeIsUp) {
  RegisterFakeWidgets();
  Run("return function() DisplaySplash( nil, 'logo.png', 500 ) gBack = true end");
  TFakeImage* image = WindowCast<TFakeImage>(mManager->GetTopModal()->FindWindowByName("splashimage", -1));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->mImage, "logo.png");
  // Ten ticks of 100 give the splash twice its 500. The limit makes a splash that never ends fail
  // the test instead of hanging it.
  for (int i = 0; i < 10 && mScript->IsSuspended(); ++i) Tick(100);
  EXPECT_EQ(Eval("gBack"), "true");
  EXPECT_EQ(mManager->GetModalCount(), 1) << "the splash pops its window";
}

TEST_F(WindowScriptTest, PauseKeepsMessagesForLaterUnlessAKeyEndsIt) {
  Run("return function() Pause( 1000, true ) gBack = true end");
  mManager->SendScriptMessage(new TMessage(kMessageButton, "kept", nullptr), nullptr);
  // The button message did not end the pause. It was put back into the queue, where a later wait
  // can still find it.
  EXPECT_EQ(Eval("gMessageQueue"), "table#1");
  mManager->SendScriptMessage(new TMessage(kMessageNamed, "", nullptr), nullptr);
  // The clock has not moved since the pause began, so the second message ended it and not the 1000
  // running out.
  EXPECT_EQ(Eval("gBack"), "true");
}

}  // namespace
