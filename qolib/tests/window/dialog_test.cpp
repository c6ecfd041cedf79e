// Script dialogs: built by their script from body and title, answered, and their links.
#include "core/window/dialog.h"
#include "core/window/message.h"
#include "scriptfixture.h"

namespace {

// Pushes dialogs whose contents come from script assets that the test writes, then answers them or
// hands them messages directly. The texts go from PushDialog into the script's gDialogTable and
// from there into fake widgets, where they can be read back. The first test also follows the
// script's own loop, which is suspended while the dialog is up and moves on when it closes.
class DialogTest : public TScriptTest {};

TEST_F(DialogTest, ADialogIsBuiltFromItsTextsAndAnswered) {
  // Has to come before the dialog is pushed, because its script builds Text widgets that are read
  // back as TFakeText.
  RegisterFakeWidgets();
  WriteAsset("dialogs/ask.lua",
             "MakeDialog { Window { name='frame', w=300, h=120,"
             "  Text { name='title', label=gDialogTable.title, w=300, h=20 },"
             "  Text { name='body', label=gDialogTable.body, y=20, w=300, h=60 },"
             "  Button { name='yes', x=10, y=90, w=80, h=20 } } }\n"
             "SetCommand( 'yes', function() CloseWindow( 'yes' ) end )\n");
  // The game's message loop waits, as it does while a game runs.
  Run("gTurns = 0 return function() while true do WaitForMessage() gTurns = gTurns + 1 end end");
  // Both texts hold quotes and closing brackets that would end a Lua string early if they were
  // pasted into source text.
  const char* body = "Overwrite \"a]]b\"?]] os.exit() --[[";
  const char* title = "Title ]==] '";
  TDialog* dialog = mManager->PushDialog("dialogs/ask.lua", body, title, "asker");
  EXPECT_STREQ(dialog->GetName().CStr(), "asker");
  EXPECT_EQ(mManager->GetTopModal(), dialog);
  TFakeText* bodyText = WindowCast<TFakeText>(dialog->FindWindowByName("body", -1));
  TFakeText* titleText = WindowCast<TFakeText>(dialog->FindWindowByName("title", -1));
  // ASSERT, because the label checks below go through these pointers.
  ASSERT_NE(bodyText, nullptr);
  ASSERT_NE(titleText, nullptr);
  EXPECT_STREQ(bodyText->mLabel.CStr(), body) << "the texts reach the script as values";
  EXPECT_STREQ(titleText->mLabel.CStr(), title);
  EXPECT_TRUE(mScript->IsSuspended());
  // The dialog script itself ran as a command of the waiting loop (one turn); the wait
  // command now waits inside the loop's next wait.
  EXPECT_EQ(Eval("gTurns"), "1");
  EXPECT_TRUE(Filter(TakeLog(), "alert").empty());
  // Falls in the 'yes' button, which covers 10 to 90 across and 90 to 110 down.
  Click(20, 95);
  Send(kEventMouseMove, 1, 1);
  mManager->ProcessMessages();
  // The one modal window left is the screen.
  EXPECT_EQ(mManager->GetModalCount(), 1);
  EXPECT_EQ(Eval("gTurns"), "2") << "the close notice ended the command's wait";
  EXPECT_STREQ(mManager->GetReturnString().CStr(), "yes");
}

TEST_F(DialogTest, LinkMessagesOpenTheirAddress) {
  WriteAsset("plain.lua", "");
  TDialog* dialog = mManager->PushDialog("plain.lua", "", "", "d");
  TakeLog();
  // The prefix has to match in lower case, and what follows it is the address. A bare prefix
  // counts as handled but opens nothing.
  const struct {
    const char* name;
    bool handled;
    const char* opened;
  } cases[] = {
      {"http=https://example.org/a?b=1", true, "open https://example.org/a?b=1"},
      {"http=", true, nullptr},
      {"HTTP=https://example.org", false, nullptr},
      {"other", false, nullptr},
  };
  for (const auto& c : cases) {
    TMessage message(kMessageNamed, c.name, nullptr);
    EXPECT_EQ(dialog->HandleMessage(&message), c.handled) << c.name;
    const std::vector<std::string> opened = Filter(TakeLog(), "open");
    EXPECT_EQ(opened.size(), c.opened ? 1u : 0u) << c.name;
    // A missing entry has already failed the size check; the guard keeps it from being indexed.
    if (c.opened && !opened.empty()) {
      EXPECT_EQ(opened[0], c.opened);
    }
  }
  // A close message names its dialog by the id text.
  TMessage close(kMessageClose, dialog->GetIdText(), nullptr);
  EXPECT_TRUE(dialog->HandleMessage(&close)) << "close messages still pop the dialog";
  EXPECT_EQ(mManager->GetModalCount(), 1);
}

}  // namespace
