// The button through the window manager: its state machine driven by input events,
// the messages it posts, toggle and radio groups, hot keys, script actions and masks.
#include <memory>

#include "core/script/luatable.h"
#include "core/window/button.h"
#include "core/window/text.h"
#include "win/shell/settings.h"
#include "windowfixture.h"

namespace {

// Drives real buttons inside a modal dialog and checks their state, layer and the messages they
// cause. Input enters through Send in screen coordinates, runs through the window manager to the
// button, and comes back as lines that the dialog logs. Commands are posted rather than delivered
// at once, so ProcessMessages has to run between the input and the check of the log. The log is
// shared by a whole test, so it is emptied where earlier entries would blur the result.
typedef std::vector<std::string> TLines;

class ButtonTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    // The dialog's origin is (100, 100), and Click and the direct calls of Send add that offset
    // themselves. Moving the dialog would send their events past the buttons.
    mDialog = InstallDialog(TRect(100, 100, 400, 300));
  }
  // A button of the type at (x, 10) in the dialog, 40 x 20.
  TButton* AddButton(const char* name, i32 type, i32 x, bool beginGroup = false) {
    TButton* button = new TButton;
    button->SetName(name);
    button->SetType(type);
    // Groups follow the order of the children: the flag marks the first button of a group, which
    // runs on to the next marked button.
    if (beginGroup) button->AddFlags(kWindowRadioStart);
    button->SetPosition(x, 10);
    button->SetSize(40, 20);
    // The dialog holds the button from here on. A test that needs it gone earlier takes it out
    // with RemoveChild and then deletes it itself.
    mDialog->AddChild(button, true);
    return button;
  }
  // Clicks at the point of the dialog and delivers the posted messages.
  void Click(i32 x, i32 y) {
    // All three events go to one spot: Click(15, 15) sends them to (115, 115), inside a button
    // added at x = 10, which covers 10 to 50 across and 10 to 30 down.
    Send(kEventMouseMove, 100 + x, 100 + y);
    Send(kEventMouseDown, 100 + x, 100 + y);
    Send(kEventMouseUp, 100 + x, 100 + y);
    // Without this the command would still be pending and missing from the dialog's log.
    mManager->ProcessMessages();
  }
  // Gives the messages logged since the last read, so a test that reads twice sees only the second
  // batch the second time.
  TLines Messages() { return DialogMessages(); }

  TProbeModal* mDialog = nullptr;
};

// Event sequences in, state, layer and command messages out.
TEST_F(ButtonTest, PushButtonStateMachineFollowsTheMouse) {
  struct TCase {
    const char* what;
    std::vector<std::pair<u32, TPoint>> events;  // points in dialog coordinates
    u32 state;
    // The rows expect layer 0 for idle, 1 for pressed and 2 for hover.
    i32 layer;
    size_t commands;
  };
  const TCase cases[] = {
      {"hover", {{kEventMouseMove, {15, 15}}}, kButtonHover, 2, 0},
      {"press", {{kEventMouseMove, {15, 15}}, {kEventMouseDown, {15, 15}}}, kButtonPressed, 1, 0},
      {"press and release inside", {{kEventMouseDown, {15, 15}}, {kEventMouseUp, {16, 16}}}, kButtonHover, 2, 1},
      {"press, move out, release outside",
       {{kEventMouseDown, {15, 15}}, {kEventMouseMove, {200, 150}}, {kEventMouseUp, {200, 150}}},
       kButtonIdle, 0, 0},
      {"hover then leave", {{kEventMouseMove, {15, 15}}, {kEventMouseMove, {200, 150}}}, kButtonIdle, 0, 0},
      {"release without press", {{kEventMouseUp, {15, 15}}}, kButtonIdle, 0, 0},
  };
  for (const TCase& c : cases) {
    // Every row gets a fresh button, so no hover or press carries over from the row before.
    TButton* button = AddButton("ok", kButtonPush, 10);
    TakeLog();
    for (const auto& e : c.events) Send(e.first, 100 + e.second.x, 100 + e.second.y);
    mManager->ProcessMessages();
    EXPECT_EQ(button->GetState(), c.state) << c.what;
    EXPECT_EQ(button->GetLayer(), c.layer) << c.what;
    // A logged line is the message type and then its name. TLines(n, line) holds n copies, so 0
    // commands compares with an empty list.
    EXPECT_EQ(Messages(), TLines(c.commands, "dialog.message 3 ok")) << c.what;
    // The manager tracks a button while it is hovered or pressed; idle is the one state that
    // expects no tracking.
    EXPECT_EQ(mManager->IsTracked(button), c.state != kButtonIdle) << c.what;
    // A button left here would share its place with the next row's button.
    mDialog->RemoveChild(button);
    delete button;
  }
}

TEST_F(ButtonTest, ToggleFlipsOnEachClickAndShowsTheOtherLookWhilePressed) {
  TButton* toggle = AddButton("t", kButtonToggle, 10);
  EXPECT_FALSE(toggle->IsOn());
  // The same pointer position shows layer 2 while the toggle is off and 3 while it is on, so the
  // layer after the release confirms the flip.
  Send(kEventMouseMove, 115, 115);
  EXPECT_EQ(toggle->GetLayer(), 2) << "hover off";
  Send(kEventMouseDown, 115, 115);
  EXPECT_EQ(toggle->GetLayer(), 1) << "pressed while off shows the on look";
  Send(kEventMouseUp, 115, 115);
  EXPECT_TRUE(toggle->IsOn());
  EXPECT_EQ(toggle->GetLayer(), 3) << "hover on";
  Click(15, 15);
  EXPECT_FALSE(toggle->IsOn());
  EXPECT_EQ(toggle->GetLayer(), 2);
}

TEST_F(ButtonTest, RadioGroupsAreExclusiveFromTheirBeginGroupMark) {
  // With the mark on a, the three form one group and turning one on turns the others off. Without
  // a mark there is no group, so a, b and c all end up on.
  for (bool marked : {true, false}) {
    TButton* a = AddButton("a", kButtonRadio, 10, marked);
    TButton* b = AddButton("b", kButtonRadio, 60);
    TButton* c = AddButton("c", kButtonRadio, 110);
    a->SetOn(true);
    b->SetOn(true);
    EXPECT_EQ(a->IsOn(), !marked) << marked;
    Click(115, 15);
    EXPECT_TRUE(c->IsOn()) << marked;
    EXPECT_EQ(a->IsOn(), !marked) << marked;
    EXPECT_EQ(b->IsOn(), true && !marked) << marked;
    // A second group starts at the next mark: it is left alone.
    for (TButton* w : {a, b, c}) {
      // The next pass and the two groups below depend on the order of siblings, so these three
      // have to leave the dialog first.
      mDialog->RemoveChild(w);
      delete w;
    }
  }
  TButton* a = AddButton("a", kButtonRadio, 10, true);
  TButton* b = AddButton("b", kButtonRadio, 60);
  TButton* c = AddButton("c", kButtonRadio, 110, true);
  TButton* d = AddButton("d", kButtonRadio, 160);
  a->SetOn(true);
  c->SetOn(true);
  // x = 165 lies in d (160 to 200). Its group reaches back to the mark on c, so c goes off and a,
  // before that mark, stays on.
  Click(165, 15);
  EXPECT_TRUE(d->IsOn());
  EXPECT_FALSE(c->IsOn());
  EXPECT_TRUE(a->IsOn()) << "the first group is left alone";
  EXPECT_FALSE(b->IsOn());
}

TEST_F(ButtonTest, DefaultCancelAndHotKeysActivateThroughTheDialog) {
  TButton* ok = AddButton("ok", kButtonPush, 10);
  TButton* cancel = AddButton("cancel", kButtonPush, 60);
  InitFromStyle(ok, "{ name = 'ok', default = true }");
  InitFromStyle(cancel, "{ name = 'cancel', cancel = true, close = true }");
  EXPECT_TRUE(ok->IsDefaultButton());
  EXPECT_TRUE(cancel->IsCancelButton());
  // The focus is on the dialog and not on a button, so the dialog has to route Enter, the hot key
  // and Escape itself.
  mManager->SetFocus(mDialog);
  TakeLog();

  Send(kEventChar, 0, 0, 13);
  mManager->ProcessMessages();
  EXPECT_EQ(Messages(), (TLines{"dialog.message 2 ", "dialog.message 3 ok"}))
      << "the button stays, so the dialog hears of Enter as well";

  mDialog->RegisterHotKey("ctrl-K", "ok");
  Send(kEventKeyDown, 0, 0, 'K', kModCtrl);
  mManager->ProcessMessages();
  EXPECT_EQ(Messages(), TLines{"dialog.message 3 ok"}) << "the hot key presses the button";

  // No character event followed the hot key here, so the flag could otherwise eat the Escape
  // below.
  gSwallowNextChar = false;  // the character of the hot key's key-down
  // Escape: the close button posts the close message before its command.
  const std::string id = mDialog->GetIdText().CStr();
  Send(kEventChar, 0, 0, 27);
  EXPECT_EQ(Filter(Messages(), "dialog.message 1"), TLines{"dialog.message 1 " + id});
  EXPECT_EQ(mManager->GetReturnString(), TStr("cancel"));
  EXPECT_EQ(mManager->GetTopModal(), mManager->GetScreen()) << "the close message " << id << " closed the dialog";
}

TEST_F(ButtonTest, LuaActionRunsTheFunctionWithTheButtonNameAsAValue) {
  Run("gRan = nil; gMessageQueue = {}; gCommandQueue = {}");
  const char* name = "x]]; gHacked = true; --";
  TButton* button = AddButton(name, kButtonPush, 10);
  // Passed as a global so that the style table can use the name without spelling it in Lua source.
  mScript->SetString("gName", name);
  InitFromStyle(button, "{ name = gName, command = function() gRan = GetButtonName() end }");
  // The style table gives no place or size, so both are set again after it for the click at (15,
  // 15) to hit.
  button->SetPosition(10, 10);
  button->SetSize(40, 20);
  ASSERT_NE(button->GetAction(), nullptr);
  Click(15, 15);
  // Plays the script's message loop by hand: calls the first queued command, then copies the first
  // message's fields to globals that can be read from here. The `and` guards turn an empty queue
  // into a failed check instead of a script error.
  Run("local f = gCommandQueue[1]; if f then f() end; gKind = gMessageQueue[1] and gMessageQueue[1].type; "
      "gName = gMessageQueue[1] and gMessageQueue[1].name");
  EXPECT_EQ(mScript->GetString("gRan"), TStr(name)) << "the name arrives unchanged, as a value";
  EXPECT_EQ(mScript->GetNumber("gHacked"), 0.0) << "no source text is built from the name";
  EXPECT_EQ(mScript->GetNumber("gKind"), double(kMessageCommand));
  EXPECT_EQ(mScript->GetString("gName"), TStr("LuaAction:") + name);
  EXPECT_EQ(Messages(), TLines{std::string("dialog.message 3 ") + name}) << "the command is posted as well";
}

// An action that closes the button's dialog.
class TCloseAction : public TButton::Action {
 public:
  // Pops whichever modal window is on top. The test below pushes the button's dialog last, so the
  // button leaves the tree in the middle of its own press.
  void Run(TButton*) override { TWindowManager::GetInstance()->PopModal(); }
};

TEST_F(ButtonTest, ActionThatRemovesTheButtonDropsTheCommandUnlessSentToParent) {
  for (bool sendToParent : {false, true}) {
    TProbeModal* dialog = new TProbeModal("inner");
    dialog->SetSize(300, 200);
    mManager->PushModal(dialog);
    TButton* button = new TButton;
    button->SetName("go");
    button->SetSize(40, 20);
    dialog->AddChild(button, true);
    InitFromStyle(button, sendToParent ? "{ name = 'go', w = 40, h = 20, sendToParent = true }" : "{ name = 'go', w = 40, h = 20 }");
    button->SetAction(new TCloseAction);
    Send(kEventMouseDown, 5, 5);
    EXPECT_FALSE(button->Press()) << sendToParent;
    // The popped dialog is only queued for deletion, so its button can still be read until
    // DeleteQueuedWindows runs.
    EXPECT_EQ(button->GetState(), kButtonIdle);
    EXPECT_EQ(mManager->GetPendingMessageCount(), sendToParent ? 1 : 0) << sendToParent;
    // Delivers the command kept by sendToParent before the queued windows are deleted.
    mManager->ProcessMessages();
    mManager->DeleteQueuedWindows();
    TakeLog();
  }
}

TEST_F(ButtonTest, MaskSamplingWithAndWithoutTheSetting) {
  struct TCase {
    i32 buttonSize, maskSize;
    bool fix;
    TPoint point;
    bool inside;
  };
  // The mask is light only at one pixel: (20, 20) in a 60-mask, (5, 5) in the others.
  const TCase cases[] = {
      {30, 60, true, {10, 10}, true},    // (20, 20)
      {30, 60, false, {10, 10}, false},  // (5, 5) is dark
      {30, 15, true, {10, 10}, true},    // (5, 5)
      {30, 15, false, {10, 10}, false},  // (20, 20): past the mask
  };
  for (const TCase& c : cases) {
    // The setting turns the scaling round. With it, 10 on a 30 button becomes 10 * 60 / 30 = 20 in
    // a 60 mask and 10 * 15 / 30 = 5 in a 15 mask. Without it the ratio is inverted: 10 * 30 / 60
    // = 5, and 10 * 30 / 15 = 20, beyond a 15 mask. The last row leaves the setting erased.
    if (c.fix) gSettings["fixbuttonmask"] = "1"; else gSettings.erase("fixbuttonmask");
    TButton button;
    button.SetSize(c.buttonSize, c.buttonSize);
    const i32 light = c.maskSize == 60 ? 20 : 5;
    std::vector<u32> pixels(size_t(c.maskSize) * c.maskSize, 0xFF000000u);
    // Row times width plus column: 20 * 60 + 20 = 1220 in the large mask, 5 * 15 + 5 = 80 in the
    // small one.
    pixels[size_t(light) * c.maskSize + light] = 0xFF140000u;  // red 20
    button.SetMaskPixels(pixels.data(), c.maskSize, c.maskSize, c.maskSize);
    EXPECT_EQ(!button.LeaveIfOutside(c.point), c.inside) << c.buttonSize << " " << c.maskSize << " " << c.fix;
  }
  // The threshold: all three channels below 20 is outside; alpha is not looked at.
  TButton button;
  button.SetSize(1, 1);
  // The first pixel is opaque with all channels at 19, so it is outside. The second has alpha 0
  // but red 20, so it is inside.
  for (u32 pixel : {0xFF131313u, 0x00140000u}) {
    button.SetMaskPixels(&pixel, 1, 1, 1);
    EXPECT_EQ(button.LeaveIfOutside(TPoint(0, 0)), pixel == 0xFF131313u) << std::hex << pixel;
  }
}

TEST_F(ButtonTest, LabelChildCarriesTheCaption) {
  TButton* button = AddButton("ok", kButtonPush, 10);
  EXPECT_EQ(button->GetLabel(), TStr());
  TText* label = new TText(false);
  label->SetName("label");
  // The caption lives in this child: GetLabel is empty before it is added, and afterwards both
  // reading and setting go through it.
  button->AddChild(label, true);
  label->CreateLayout("Go", 40, 20, 0, "__DEFAULT", 12, TColor(1, 1, 1, 1));
  EXPECT_EQ(button->GetLabel(), TStr("Go"));
  button->SetLabel("Stop");
  EXPECT_EQ(label->GetLabel(), TStr("Stop"));
}

}  // namespace
