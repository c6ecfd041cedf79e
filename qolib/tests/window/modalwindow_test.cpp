// Modal windows: the stack with its clocks, closing by name, hot keys, Enter and Escape,
// focus children and the announcement of a deleted modal window.
#include "core/base/log.h"
#include "windowfixture.h"

namespace {

typedef std::vector<std::string> TLines;

// The log without the probe's own record of the key or character it was given.
TLines Reactions() {
  TLines out;
  // Taking the log also empties it, so a call returns only what was recorded since the last one.
  // Searching with rfind from position 0 can match only at the start of the entry, which makes it
  // a prefix test.
  for (const std::string& e : TakeLog())
    if (e.rfind("dialog.key", 0) != 0 && e.rfind("dialog.char", 0) != 0) out.push_back(e);
  return out;
}

class ModalWindowTest : public TWindowTest {};

TEST_F(ModalWindowTest, PushPausesTheClockBelowAndPopByNameRestartsIt) {
  InstallScreen();
  TProbeModal* a = new TProbeModal("a");
  mManager->PushModal(a);
  EXPECT_EQ(a->GetParent(), mManager->GetScreen());
  EXPECT_EQ(a->GetClock().GetTime(), 0u);
  gFakeNow += 100;
  EXPECT_EQ(a->GetClock().GetTime(), 100u);
  TProbeModal* b = new TProbeModal("b");
  mManager->PushModal(b);
  EXPECT_EQ(b->GetParent(), a) << "a pushed window is the topmost child of the one below";
  EXPECT_EQ(mManager->GetFocus(), b);
  gFakeNow += 250;
  EXPECT_EQ(a->GetClock().GetTime(), 100u) << "covered: paused";
  EXPECT_EQ(b->GetClock().GetTime(), 250u);
  TProbeModal* c = new TProbeModal("c");
  mManager->PushModal(c);
  gFakeNow += 50;
  TakeLog();
  // Naming b also removes c, which lies above it. The windows go from the top down, so the log
  // below shows a taking focus from b and not from c.
  mManager->DoPopModal(b->GetIdText());
  EXPECT_EQ(mManager->GetTopModal(), a) << "c and b are popped";
  EXPECT_EQ(mManager->GetModalCount(), 2);
  gFakeNow += 30;
  // The clock had 100 when b covered it, the 250 and 50 that passed while covered are not counted,
  // and 30 more give 130.
  EXPECT_EQ(a->GetClock().GetTime(), 130u) << "restarted after the pop";
  const TLines log = TakeLog();
  EXPECT_EQ(Filter(log, "a.focus"), TLines{"a.focus from b"});
  EXPECT_TRUE(Filter(log, "c.deleted").empty()) << "popped windows are deleted later";
  // Popping only takes the windows off the stack; handling the next event is what deletes them,
  // once each. Pointers to popped windows therefore stay usable until then.
  Send(kEventActivate);
  const TLines later = TakeLog();
  EXPECT_EQ(Filter(later, "c.deleted").size(), 1u);
  EXPECT_EQ(Filter(later, "b.deleted").size(), 1u);
}

TEST_F(ModalWindowTest, PopByAnUnknownNameChangesNothing) {
  InstallScreen();
  mManager->PushModal(new TProbeModal("a"));
  mManager->DoPopModal("nobody");
  // The count includes the screen, so 2 means the screen and a.
  EXPECT_EQ(mManager->GetModalCount(), 2);
  mManager->DoPopModal("_screen_");
  EXPECT_EQ(mManager->GetModalCount(), 0) << "the screen's name closes everything";
}

TEST_F(ModalWindowTest, PoppedModalWindowTellsItsDescendantsAndDropsItsTasks) {
  InstallScreen();
  TProbeModal* a = new TProbeModal("a");
  mManager->PushModal(a);
  TProbeWindow* child = AddProbe(a, "child", TRect(0, 0, 5, 5));
  AddProbe(child, "grandchild", TRect(0, 0, 5, 5));
  // The animation of a child is kept as a task of the modal window it sits in, so the count is
  // read from a.
  child->StartAnim(10, true, true, false);
  EXPECT_EQ(a->GetTasks().Count(), 1);
  TakeLog();
  mManager->PopModal();
  // The empty filter keeps the whole log, so this also checks that nothing else was recorded. The
  // deepest window is told first.
  EXPECT_EQ(Filter(TakeLog(), ""), (TLines{"grandchild.popped", "child.popped"}));
  // Reading a after the pop is valid only because popped windows are deleted later.
  EXPECT_EQ(a->GetTasks().Count(), 0);
  EXPECT_EQ(mManager->GetFocus(), mManager->GetScreen());
}

TEST_F(ModalWindowTest, ACloseMessageFromInsideADialogClosesTheNamedWindow) {
  InstallScreen();
  TProbeModal* dialog = new TProbeModal("dialog");
  mManager->PushModal(dialog);
  TProbeWindow* button = AddProbe(dialog, "ok", TRect(0, 0, 5, 5));
  // The message starts at the button and is passed up to the dialog that encloses it. The window
  // is closed before SendMessage returns, with no ProcessMessages call in between.
  button->SendMessage(new TMessage(kMessageClose, dialog->GetIdText(), nullptr));
  EXPECT_EQ(mManager->GetTopModal(), mManager->GetScreen());
  dialog = new TProbeModal("dialog2");
  mManager->PushModal(dialog);
  dialog->SendMessage(new TMessage(kMessageClose, "", nullptr));
  EXPECT_EQ(mManager->GetTopModal(), dialog) << "an empty name is consumed without closing";
}

TEST_F(ModalWindowTest, DeletingAModalWindowPostsItsIdentifyingText) {
  TProbeModal* modal = new TProbeModal("gone");
  // The text has to be copied before the delete, since the window can't be asked afterwards. This
  // window was never pushed, so the announcement does not depend on being on the stack.
  const TStr id = modal->GetIdText();
  delete modal;
  ASSERT_EQ(mManager->GetPendingMessageCount(), 1);
  InstallScreen();
  TProbeWindow* listener = AddProbe(mManager->GetScreen(), "listener", TRect(0, 0, 1, 1));
  // The message is still waiting at this point. The listener must be the focus child and accept
  // messages before the queue is processed, or the message would not be recorded under its name.
  mManager->GetScreen()->SetFocusChild(listener);
  listener->mSetup.takesMessages = true;
  mManager->ProcessMessages();
  const TLines log = TakeLog();
  EXPECT_EQ(Filter(log, "listener.message"), TLines{std::string("listener.message 6 ") + id.CStr()});
}

TEST_F(ModalWindowTest, NormalizeHotKeyTable) {
  struct TCase {
    const char* in;
    const char* want;
  };
  // Modifiers come out in the fixed order shift, ctrl, alt, whatever order they were written in.
  // The key is the last character alone, in upper case: "ALT-F4" becomes "alt-4", and in "ctrl-"
  // the dash itself is the key, which gives "ctrl--".
  const TCase cases[] = {
      {"Control-Shift-x", "shift-ctrl-X"}, {"shift-ctrl-X", "shift-ctrl-X"}, {"alt-ctrl-shift-q", "shift-ctrl-alt-Q"},
      {"@q", "@Q"},                        {"f", "F"},                       {"@", "@"},
      {"ctrl-", "ctrl--"},                 {"", ""},                         {"ALT-F4", "alt-4"},
  };
  for (const TCase& c : cases) EXPECT_STREQ(NormalizeHotKey(c.in).CStr(), c.want) << c.in;
}

TEST_F(ModalWindowTest, HotKeysPressTheirButtons) {
  InstallScreen();
  TProbeModal* dialog = new TProbeModal("dialog");
  mManager->PushModal(dialog);
  TProbeButton* save = new TProbeButton("save");
  TProbeButton* quit = new TProbeButton("quit");
  dialog->AddChild(save, false);
  dialog->AddChild(quit, false);
  dialog->RegisterHotKey("Control-s", "save");
  // The "@" form matches the key with any modifiers, but an exact entry wins: Ctrl+S presses save,
  // while plain S and Alt+Shift+S fall through to quit.
  dialog->RegisterHotKey("@s", "quit");
  struct TCase {
    u8 key;
    u32 modifiers;
    const char* pressed;
  };
  const TCase cases[] = {{'S', kModCtrl, "save.press"}, {'S', 0, "quit.press"}, {'S', kModAlt | kModShift, "quit.press"},
                         {'T', kModCtrl, nullptr}};
  for (const TCase& c : cases) {
    TakeLog();
    // A handled key sets this flag, so it is cleared for each case; otherwise the unhandled T at
    // the end would see the value left by the case before it.
    gSwallowNextChar = false;
    const bool handled = dialog->OnKeyDown(c.key, c.modifiers);
    const TLines presses = Reactions();
    EXPECT_EQ(handled, c.pressed != nullptr) << c.key << " " << c.modifiers;
    EXPECT_EQ(presses, c.pressed ? TLines{c.pressed} : TLines{}) << c.key << " " << c.modifiers;
    EXPECT_EQ(gSwallowNextChar, c.pressed != nullptr);
  }
  // An empty button name removes the entry. The lookup below then finds nothing, even though "@s"
  // is still registered, so it does not fall back to the any-modifier entry.
  dialog->RegisterHotKey("ctrl-s", "");
  EXPECT_STREQ(dialog->GetHotKeyButton("ctrl-S").CStr(), "");
  dialog->RegisterHotKey("ctrl-m", "missing");
  EXPECT_TRUE(dialog->OnKeyDown('M', kModCtrl)) << "a missing button is logged and still counts as handled";
}

TEST_F(ModalWindowTest, EnterAndEscapeGoToTheDefaultAndCancelButtons) {
  InstallScreen();
  TProbeModal* dialog = new TProbeModal("dialog");
  mManager->PushModal(dialog);
  TProbeWindow* field = AddProbe(dialog, "field", TRect(0, 0, 5, 5));
  TProbeButton* ok = new TProbeButton("ok");
  ok->mDefault = true;
  dialog->AddChild(ok, false);
  TakeLog();
  EXPECT_TRUE(dialog->OnChar(13));
  EXPECT_EQ(Reactions(), TLines{"ok.activate"});
  // Clearing the flags hides the button. Enter then finds no usable default button and sends a
  // message with an empty name instead of activating one.
  ok->SetFlags(0);
  EXPECT_TRUE(dialog->OnChar(13));
  EXPECT_EQ(Reactions(), TLines{"dialog.message 2 "}) << "a hidden default button is not used";
  mManager->SetFocus(field);
  // The focus change writes log entries of its own, which would spoil the exact comparison below.
  TakeLog();
  EXPECT_TRUE(dialog->OnChar(27));
  EXPECT_EQ(Reactions(), (TLines{"field.message 2 ", "dialog.message 2 "}))
      << "without a cancel button the message leaves from the focus window";
  EXPECT_FALSE(dialog->OnChar('a'));
}

TEST_F(ModalWindowTest, FocusChildTakesFocusWhenItsModalWindowGainsIt) {
  InstallScreen();
  TProbeModal* dialog = new TProbeModal("dialog");
  TProbeWindow* field = AddProbe(dialog, "field", TRect(0, 0, 5, 5));
  // The child is chosen before the push, so the dialog receives the focus first and hands it on;
  // the log entry therefore names the dialog as the previous holder.
  dialog->SetFocusChild(field);
  TakeLog();
  mManager->PushModal(dialog);
  EXPECT_EQ(mManager->GetFocus(), field);
  EXPECT_EQ(Filter(TakeLog(), "field.focus"), TLines{"field.focus from dialog"});
  mManager->PushModal(new TProbeModal("top"));
  mManager->PopModal();
  EXPECT_EQ(mManager->GetFocus(), field) << "back on top: the saved child again";
  // A removed child belongs to the caller, hence the explicit delete. The dialog lives on, so it
  // must not keep a pointer to the child, and the focus becomes null instead of moving to the
  // dialog.
  dialog->RemoveChild(field);
  delete field;
  EXPECT_EQ(dialog->GetFocusChild(), nullptr) << "a deleted child is forgotten";
  EXPECT_EQ(mManager->GetFocus(), nullptr);
}

}  // namespace
