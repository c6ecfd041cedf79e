// The harness's own behaviour where a wrong step would make every window test unreliable:
// a display that refuses clients, which toolkit criticals count, and a toolkit assertion.
#include <gtest/gtest-spi.h>
#include <wx/dialog.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "guiharness.h"
#include "inprocess.h"
#include "screengrab.h"
#include "toolkitassert.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

// Points DISPLAY at a display that does not exist, so every connection is refused, and
// puts the real one back at the end.
class RefusingDisplay {
 public:
  RefusingDisplay() {
    if (const char* display = std::getenv("DISPLAY")) mOld = display;
    setenv("DISPLAY", ":64999", 1);
  }
  ~RefusingDisplay() {
    if (mOld.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", mOld.c_str(), 1);
  }

 private:
  std::string mOld;
};

TEST(GuiHarness, AnXClientTheDisplayRefusesIsRunAgainAndItsOwnWordsAreKept) {
  RefusingDisplay refusing;
  ::testing::internal::CaptureStderr();
  const TClientRun run = RunXClients("xprop -root _NET_SUPPORTING_WM_CHECK");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("unable to open display"), std::string::npos) << run.err;
  EXPECT_NE(said.find("4 times"), std::string::npos) << said;
  EXPECT_NE(said.find("unable to open display"), std::string::npos) << "the client's words are printed:\n" << said;
}

TEST(GuiHarness, AnXClientThatFailsForAnotherReasonGivesItsStatusAndWords) {
  const TClientRun run = RunXClients("echo out; echo no such window >&2; exit 3");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "out\n");
  EXPECT_EQ(run.err, "no such window\n");
}

TEST(GuiHarness, DisplayRefusalsAreToldFromOtherFailures) {
  const struct {
    const char* words;
    bool refused;
  } cases[] = {
      {"xprop:  unable to open display ':99'", true},
      {"Error: Can't open display: (null)\nFailed creating new xdo instance", true},
      {"Openbox-Message: Failed to open the display from the DISPLAY environment variable.", true},
      {"(kestrix:12): Gtk-WARNING **: cannot open display: :99", true},
      {"X Error of failed request:  BadWindow (invalid Window parameter)", false},
      {"xdotool: Unknown command: typo", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SaysDisplayRefused(c.words), c.refused) << c.words;
}

class GuiHarnessProcess : public EditorProcessTest {};

TEST_F(GuiHarnessProcess, AWindowManagerTheDisplayRefusesIsStartedAgainAndSaysWhy) {
  RefusingDisplay refusing;
  const ::testing::AssertionResult started = StartWindowManager();
  ASSERT_FALSE(started);
  const std::string message = started.message();
  EXPECT_NE(message.find("start 3"), std::string::npos) << message;
  // openbox gives its reason on stdout.
  EXPECT_NE(message.find("Failed to open the display"), std::string::npos) << message;
}

TEST(GuiHarness, TheFileChoosersRaceIsDroppedOnlyAfterTypingIntoAChooser) {
  const std::string err =
      "(kestrix:1): Gtk-CRITICAL **: 10:00:00.000: gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT (widget, "
      "event)' failed\n"
      "(kestrix:1): Gtk-CRITICAL **: 10:00:00.001: gtk_tree_model_get_iter_first: assertion 'GTK_IS_TREE_MODEL "
      "(tree_model)' failed\n"
      "(kestrix:1): Gtk-CRITICAL **: 10:00:00.002: gtk_widget_set_size_request: assertion 'width >= -1' failed\n"
      "(kestrix:1): Gtk-WARNING **: 10:00:00.003: a warning is not a critical\n";
  const std::vector<std::string> all = ToolkitCriticals(err, false);
  ASSERT_EQ(all.size(), 3u) << "without typing into a chooser every critical counts";
  EXPECT_EQ(ToolkitCriticals(err, true),
            std::vector<std::string>{"Gtk-CRITICAL **: 10:00:00.002: gtk_widget_set_size_request: assertion 'width >= -1' failed"});
}

// A window manager takes a click on a window first, to focus it, and holds the pointer
// until it lets the click through; the keyboard it does not hold. Keys the harness sends
// after a click reach the window behind the click, however long the manager takes: here
// it is stopped while it holds the click.
TEST_F(GuiHarnessProcess, KeysSentAfterAClickAWindowManagerHoldsComeBehindIt) {
  ASSERT_TRUE(StartWindowManager());
  const pid_t manager = mWindowManager.Pid();
  const fs::path events = mDir / "events.txt";
  const std::string client =
      Shell("xev -geometry 300x200+100+100 -name 'Click then keys' > '" + events.string() + "' 2>&1 & echo $!");
  const pid_t xev = pid_t(std::atoi(client.c_str()));
  ASSERT_GT(xev, 0);
  mPids.push_back(xev);
  std::string window;
  ASSERT_TRUE(WaitUntil([&] { return !(window = FindWindow("Click then keys")).empty(); }, 15s));
  Shell("xdotool windowfocus --sync " + window);
  kill(manager, SIGSTOP);
  std::atomic<bool> sent{false};
  const int looks = HeldClickLooks();
  std::thread hand([&] {
    MovePointer(200, 200, "click 1");
    Xdotool("key a");
    sent = true;
  });
  // The manager holds the click; the hand's keys wait behind it (a harness that sent them
  // now would have them overtake it). Once the harness has looked twice at the held
  // button after the click, it has come past the moment it would have sent them in.
  EXPECT_TRUE(WaitUntil([] { return HeldButtons() > 0; }, 15s)) << "the manager holds the click";
  EXPECT_TRUE(WaitUntil([&] { return sent || HeldClickLooks() >= looks + 2; }, 15s)) << "the harness waits";
  EXPECT_FALSE(sent) << "the key went out while the manager held the click";
  kill(manager, SIGCONT);
  hand.join();
  std::vector<std::string> order;
  ASSERT_TRUE(WaitUntil(
      [&] {
        order.clear();
        std::istringstream in(ReadFile(events));
        for (std::string line; std::getline(in, line);)
          for (const char* kind : {"ButtonPress", "ButtonRelease", "KeyPress"})
            if (line.rfind(std::string(kind) + " event", 0) == 0) order.push_back(kind);
        return order.size() >= 3;
      },
      15s));
  EXPECT_EQ(order, (std::vector<std::string>{"ButtonPress", "ButtonRelease", "KeyPress"}));
}

// Ending a dialog that is shown but whose loop has not started is the toolkit's own
// assertion: it must fail the test where it happened, not open a window nobody answers.
void EndADialogThatIsOnlyShown() {
  wxDialog dialog(nullptr, wxID_ANY, "Only shown");
  dialog.Show();
  EXPECT_EQ(ModalDialog("Only shown"), nullptr) << "a dialog without its loop is not one to answer";
  dialog.EndModal(wxID_OK);
}

class InProcessHarness : public EditorInProcessTest {};

TEST_F(InProcessHarness, AToolkitAssertionFailsTheTestInsteadOfOpeningAWindow) {
  EXPECT_NONFATAL_FAILURE(EndADialogThatIsOnlyShown(), "EndModal");
}

// The editor's own handler writes the assertion as a line the harness counts among the
// toolkit's criticals, and returns: no window holds the editor.
TEST_F(InProcessHarness, TheEditorWritesAToolkitAssertionAsACriticalAndGoesOn) {
  wxAssertHandler_t ours = wxSetAssertHandler(WriteToolkitAssert);
  ::testing::internal::CaptureStderr();
  {
    wxDialog dialog(nullptr, wxID_ANY, "Only shown");
    dialog.Show();
    dialog.EndModal(wxID_OK);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  wxSetAssertHandler(ours);
  const std::vector<std::string> criticals = ToolkitCriticals(err, false);
  ASSERT_EQ(criticals.size(), 1u) << err;
  EXPECT_NE(criticals[0].find("failed in EndModal()"), std::string::npos) << criticals[0];
}

}  // namespace
