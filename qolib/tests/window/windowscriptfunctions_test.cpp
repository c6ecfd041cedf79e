// The window script's native functions, group by group.
#include "core/window/message.h"
#include "scriptfixture.h"
#include "win/shell/settings.h"

namespace {

class ScriptFunctionTest : public TScriptTest {
 protected:
  // The text the expression gives, run as a statement of the script.
  std::string Call(const std::string& expression) {
    // The assignment keeps just the first result of a call that returns several. To check a second
    // one, the expression has to pick it from a table, as in "({ f() })[2]".
    Run("gOut = " + expression);
    return Eval("gOut");
  }
  // A stand-in widget of class T named name at the rectangle in the parent.
  template <class T>
  T* Add(TWindow* parent, const char* name, const TRect& r) {
    // T needs a default constructor. The window is handed to the parent, so the returned pointer
    // is for looking at and not for deleting.
    T* window = new T;
    window->SetName(name);
    parent->AddChild(window, false);
    window->SetPosition(r.left, r.top);
    window->SetSize(r.GetWidth(), r.GetHeight());
    return window;
  }
};

// One script expression and the text Eval gives for it, so that booleans and numbers are compared
// as text too, for example "true" or "1000".
struct TTextCase {
  const char* call;
  const char* expected;
};

TEST_F(ScriptFunctionTest, LabelFunctionsGiveTheirExactTexts) {
  // The tag goes around the first match of the key's letter and keeps the label's own case: 'S'
  // marks the small s in "my save". A letter that does not occur leaves the label alone. The bytes
  // c3 a9 are one UTF-8 character, so the tag must enclose both. The second result of
  // StripKeyFromLabel is the letter after the '&' with an '@' in front, and is empty when that
  // character takes more than one byte.
  const TTextCase cases[] = {
      {"TagHotKey('alt-s', 'Save')", "<u>S</u>ave"},
      {"TagHotKey('S', 'my save')", "my <u>s</u>ave"},
      {"TagHotKey('', 'Save')", "Save"},
      {"TagHotKey('alt-x', 'Save')", "Save"},
      {"TagHotKey('alt-\xc3\xa9', 'Caf\xc3\xa9 au lait')", "Caf<u>\xc3\xa9</u> au lait"},
      {"TagHotKey(nil, nil)", ""},
      {"StripKeyFromLabel('&Save')", "Save"},
      {"({ StripKeyFromLabel('&Save') })[2]", "@S"},
      {"({ StripKeyFromLabel('Sa&ve') })[2]", "@v"},
      {"({ StripKeyFromLabel('Save') })[2]", ""},
      {"StripKeyFromLabel('&')", ""},
      {"({ StripKeyFromLabel('&\xc3\xa9t\xc3\xa9') })[2]", ""},
      {"_GetString('#Literal ]] text', '', '', '', '', '')", "Literal ]] text"},
      {"GetString('#x')", "x"},
      {"GetLabel('missing')", "missing_is_not_found"},
      {"GetLabel('plain')", "plain_is_not_a_TText_window_or_TButton"},
      {"GetLabel('caption')", "Caption"},
      {"GetLabel('ok')", "OK"},
  };
  // These three windows must exist before the loop, since the GetLabel cases look them up. "plain"
  // is there to be found and yet be neither a text nor a button.
  AddProbe(mScreen, "plain", TRect(0, 0, 10, 10));
  Add<TFakeText>(mScreen, "caption", TRect(0, 0, 10, 10))->mLabel = "Caption";
  Add<TFakeButton>(mScreen, "ok", TRect(0, 0, 10, 10))->mLabel = "OK";
  for (const TTextCase& c : cases) EXPECT_EQ(Call(c.call), c.expected) << c.call;
  // The calls for "plain" and "missing" have nothing to change and must not raise an error. The
  // next line shows that the real labels were changed.
  Run("SetLabel('caption', 'New') SetLabel('ok', 'Go') SetLabel('plain', 'x') SetLabel('missing', 'x')");
  EXPECT_EQ(Call("GetLabel('caption') .. GetLabel('ok')"), "NewGo");
}

TEST_F(ScriptFunctionTest, SetPositionResolvesRelativeCoordinates) {
  const struct {
    const char* x;
    // The expected values fit a parent 800 wide and a window 100 wide. 80000 centres it:
    // (800-100)/2 = 350. A negative value counts back from the right edge: 800-110 = 690. 159990
    // is 10 less than twice 80000 and lands 10 before that edge, at 790. Text that is no number
    // gives 0.
    i32 expected;
  } cases[] = {{"80000", 350}, {"-110", 690}, {"159990", 790}, {"25", 25}, {"'junk'", 0}};
  TProbeWindow* window = AddProbe(mScreen, "w", TRect(0, 40, 100, 60));
  for (const auto& c : cases) {
    Run(std::string("SetPosition('w', ") + c.x + ", 10)");
    EXPECT_EQ(window->GetRect().left, c.expected) << c.x;
    EXPECT_EQ(window->GetWidth(), 100) << "the size stays";
  }
  // An unknown name must be ignored without a script error.
  Run("SetPosition('nobody', 1, 1)");
}

TEST_F(ScriptFunctionTest, ShowingHidingAndToggleStatesSearchUpThroughTheModalStack) {
  TFakeButton* outer = Add<TFakeButton>(mScreen, "outer", TRect(0, 0, 10, 10));
  // "outer" now sits below the top modal window, so finding it takes a search that goes on from
  // the top to the windows under it.
  mManager->PushModal(new TModalWindow);
  TFakeButton* inner = Add<TFakeButton>(mManager->GetTopModal(), "inner", TRect(0, 0, 10, 10));
  EXPECT_EQ(Call("EnableWindow('outer', false)"), "true");
  EXPECT_FALSE(outer->GetFlags() & kWindowVisible);
  EXPECT_EQ(outer->mHoverDrops, 1) << "a hidden button drops its hover state";
  EXPECT_EQ(Call("EnableWindow('outer', true)"), "true");
  EXPECT_TRUE(outer->GetFlags() & kWindowVisible);
  EXPECT_EQ(Call("EnableWindow('nobody', true)"), "false");
  Run("SetButtonToggleState('inner', true)");
  EXPECT_TRUE(inner->mOn);
  EXPECT_EQ(inner->mSetOnCalls, 2) << "found from the top modal window and again from the screen";
  EXPECT_EQ(Call("GetButtonToggleState('inner')"), "true");
  // "outer" was never switched on, so false is its real state. For "nobody" below, the same answer
  // means that no button was found.
  EXPECT_EQ(Call("GetButtonToggleState('outer')"), "false");
  EXPECT_EQ(Call("GetButtonToggleState('nobody')"), "false");
}

TEST_F(ScriptFunctionTest, ModalStackFunctions) {
  EXPECT_EQ(Call("GetWindowDepth()"), "1");
  // PushModal returns the id text of the new window, which is 8 characters long and differs from
  // the name given. Later calls can address the window by its name, as DoPopModal does below.
  const std::string id = Call("PushModal('options')");
  EXPECT_EQ(id.size(), 8u);
  EXPECT_EQ(id, mManager->GetTopModal()->GetIdText().CStr());
  EXPECT_STREQ(mManager->GetTopModal()->GetName().CStr(), "options");
  EXPECT_EQ(Call("GetWindowDepth()"), "2");
  Run("MakeDialog { Window { name='a', w=10, h=10 } }");
  EXPECT_NE(mManager->GetTopModal()->FindWindowByName("a", 1), nullptr);
  Run("ClearModalChildren()");
  EXPECT_TRUE(mManager->GetTopModal()->GetChildren().empty());
  // Clearing also takes the window's size away, so that new content starts from an empty
  // rectangle.
  EXPECT_EQ(Str(mManager->GetTopModal()->GetRect()), "0,0,0,0");
  Run("MakeDialog { Window { name='b', w=10, h=10 } } DestroyWindow('b') DestroyWindow('nobody')");
  EXPECT_EQ(mManager->GetTopModal()->FindWindowByName("b", 1), nullptr);
  Run("DoPopModal('options')");
  EXPECT_EQ(mManager->GetModalCount(), 1);
}

TEST_F(ScriptFunctionTest, BuildWindowFunctions) {
  TLayeredWindow* layered = new TLayeredWindow(3);
  mScreen->AddChild(layered, false);
  // SetWindowName, DoSelectLayer and DoFitToChildren name no window. They act on the build window,
  // so the layered window has to be pushed first.
  mScript->PushBuildWindow(layered);
  Run("SetWindowName('layers') DoSelectLayer(2)");
  EXPECT_STREQ(layered->GetName().CStr(), "layers");
  EXPECT_EQ(layered->GetLayer(), 2);
  Run("MakeDialog { Window { name='child', x=50, y=60, w=20, h=20 } } DoFitToChildren()");
  // The child begins at 50 and is 20 wide, so fitting gives 50+20 = 70. The child's offset stays
  // part of the width.
  EXPECT_EQ(layered->GetWidth(), 70);
  Run("RealSetFocus('child')");
  EXPECT_EQ(mManager->GetFocus(), layered->FindWindowByName("child", 1));
  // PostCreate could give the window the 300 x 200 from its table, but it already has a size. The
  // other two calls pass no table and change nothing.
  Run("PostCreate({ w=300, h=200 }) PostCreate('not a table') PostCreate()");
  EXPECT_EQ(layered->GetWidth(), 70) << "a window keeps a size it has";
  // Undoes the push above, so the build stack is as the fixture left it.
  mScript->PopWindow();
}

TEST_F(ScriptFunctionTest, WrongArgumentsAndAMissingBuildWindowDoNothing) {
  // The arguments are nil, a text, a table that is no message, a number and, on the next line, a
  // function. None may reach the message queue, and none may raise an error.
  Run("PostMessage(nil) PostMessage('text') PostMessage(io or {}) PostMessageToParent(42)");
  Run("PostMessage(GenericCreate) SetCommand('x') SetCommand('x', 'notafunction')");
  EXPECT_EQ(mManager->GetPendingMessageCount(), 0);
  // From here on there is no build window at all. Functions that act on it have to check for that
  // before they use it.
  mScript->ResetBuildStack(nullptr);
  Run("gClose = CreateCloseMessage() PostCreate({}) DoFitToChildren() RealSetFocus('x') DestroyWindow('x') "
      "SetWindowName('x') DoSelectLayer(1) PopWindow() MakeDialog { Window { name='lost' } }");
  EXPECT_EQ(Eval("gClose"), "nil");
  // The window "lost" has no parent to go to, and it must not land on the screen instead.
  EXPECT_TRUE(mScreen->GetChildren().empty());
  EXPECT_EQ(mScript->GetBuildWindow(), nullptr);
}

TEST_F(ScriptFunctionTest, MessageFunctionsPostCopiesOfScriptMessages) {
  TProbeModal* top = new TProbeModal("top");
  mManager->PushModal(top);
  // A message offers its fields type and name to the script. Asking for another one, such as
  // target, gives nil and no error.
  Run("local m = CreateNamedMessage(1000, 'hello') gType = m.type gName = m.name gOther = m.target "
      "PostMessage(m) PostMessageToParent(CreateNamedMessage(4, 'up'))");
  EXPECT_EQ(Eval("gType") + Eval("gName") + Eval("gOther"), "1000hellonil");
  // Posting just queues the messages. They are delivered by ProcessMessages further down.
  ASSERT_EQ(mManager->GetPendingMessageCount(), 2);
  Run("gClose = CreateCloseMessage() gCloseName = gClose.name gCloseType = gClose.type");
  // The close message names the top modal window by its id text. Two windows may share a name, so
  // a name would not say which one to close.
  EXPECT_EQ(Eval("gCloseName"), top->GetIdText().CStr());
  EXPECT_EQ(Eval("gCloseType"), "1");
  mManager->ProcessMessages();
  const std::vector<std::string> log = TakeLog();
  EXPECT_EQ(Filter(log, "top.message").size(), 1u) << "the copy to the parent went to the screen";
  EXPECT_EQ(Eval("gMessageQueue"), "table#2") << "both reached the script in the end";
}

TEST_F(ScriptFunctionTest, SettingsTimerClipboardAndDrawing) {
  gSettings["difficulty"] = "3";
  // A setting counts as enabled by its value and not by its presence: "0" is off just as an absent
  // one is, while "3" is on.
  gSettings["off"] = "0";
  const TTextCase cases[] = {
      {"GetConfig('difficulty', 'x')", "3"},   {"GetConfig('absent', 'fallback')", "fallback"},
      {"IsEnabled('difficulty')", "true"},     {"IsEnabled('off')", "false"},
      {"IsEnabled('absent')", "false"},        {"GetTimer()", "1000"},
      {"StringToClipboard('copied')", "true"}, {"ImageLoaded('nobody')", "false"},
  };
  for (const TTextCase& c : cases) EXPECT_EQ(Call(c.call), c.expected) << c.call;
  EXPECT_EQ(mHost.mClipboard, "copied");
  // Drops the entries so far, so the log holds the two rectangles alone.
  TakeLog();
  Run("FillRect({ -10, 100, 50, 900 }, { 1, 0, 0, 1 }) FillRect('x', nil)");
  const std::vector<std::string> rects = Filter(TakeLog(), "rect");
  // The call with unusable arguments still draws, with an empty rectangle and a colour of zeros.
  // It is not skipped.
  ASSERT_EQ(rects.size(), 2u);
  // The left edge goes from -10 to 0 and the bottom from 900 to 600. The colour parts run from 0
  // to 1, so 1, 0, 0, 1 becomes ff0000ff.
  EXPECT_EQ(rects[0], "rect 0,100,50,600 ff0000ff") << "clipped to the screen";
  EXPECT_EQ(rects[1], "rect 0,0,0,0 00000000");
}

TEST_F(ScriptFunctionTest, ImageAndCommandFunctionsReachTheWidgets) {
  TFakeImage* image = Add<TFakeImage>(mScreen, "picture", TRect(0, 0, 10, 10));
  TFakeButton* button = Add<TFakeButton>(mScreen, "go", TRect(0, 0, 10, 10));
  EXPECT_EQ(Call("ImageLoaded('picture')"), "false");
  // "go" is a button and not an image, so the second call finds nothing it can set.
  Run("SetBitmap('picture', 'photo.png') _SetBitmap('go', 'x', 1)");
  EXPECT_EQ(image->mImage, "photo.png");
  EXPECT_EQ(image->mScale, 1.0f) << "the support library's default scale";
  EXPECT_EQ(Call("ImageLoaded('picture')"), "true");
  Run("SetCommand('go', function() gPressed = true end)");
  ASSERT_NE(button->mAction, nullptr);
  // The command is a script function kept by the button as its action. Pressing the button runs
  // it, which the global set inside it proves.
  button->Press();
  EXPECT_EQ(Eval("gPressed"), "true");
  Run("RegisterHotkey('alt-g', 'go') RegisterHotkey(nil, 'go') _RegisterHotkey('', 'go')");
  // Hot keys are looked up in their normalized form, so the test has to convert its text before it
  // asks.
  EXPECT_STREQ(mScreen->GetHotKeyButton(NormalizeHotKey("alt-g")).CStr(), "go");
}

TEST_F(ScriptFunctionTest, MoviesDoNotStartOnThisPlatform) {
  EXPECT_EQ(Call("StartMovie('', false, false)"), "false");
  EXPECT_EQ(Call("StartMovie('intro.swf', true, true)"), "false");
  EXPECT_EQ(mScript->GetMovie(), nullptr);
  EXPECT_EQ(Call("IsMoviePlaying()"), "false");
  Run("StopMovie()");
  // The cursor must come back even though no movie ever ran, since StopMovie does not depend on
  // one.
  EXPECT_TRUE(mHost.mCursorShown) << "the cursor is shown again";
}

// Built on the plain window fixture and not on TScriptTest, so no screen is installed and the
// modal stack is empty.
class ScriptWithoutScreenTest : public TWindowTest {};

TEST_F(ScriptWithoutScreenTest, FunctionsWithoutAModalWindowGiveNeutralResults) {
  Run("gLabel = GetLabel('x') gDepth = GetWindowDepth() SetLabel('x', 'y') EnableWindow('x', true) "
      "ClearModalChildren() PostMessageToParent(CreateNamedMessage(1, 'x')) SetPosition('x', 1, 2) "
      "RegisterHotkey('a', 'b') gToggle = GetButtonToggleState('x') SetButtonToggleState('x', true) FillRect({0,0,1,1}, {})");
  // Without a top window to search, the label is an empty text and the depth is 0. The calls in
  // between have no result to check and just must not fail.
  EXPECT_STREQ(mScript->GetString("gLabel").CStr(), "");
  EXPECT_EQ(mScript->GetNumber("gDepth"), 0);
  // The message to the parent had no window to go to and was not queued.
  EXPECT_EQ(mManager->GetPendingMessageCount(), 0);
}

}  // namespace
