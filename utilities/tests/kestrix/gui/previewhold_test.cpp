// Which modal windows hold the preview: the about box leaves it playing behind it, while
// the resolution notice and the canvas's "Error in Lua" box stand it still until they
// are answered. Read from the first system's state while each window is open.
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/timer.h>

#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "fxsprite.h"
#include "guiharness.h"
#include "inprocess.h"
#include "kestrixframe.h"
#include "mgcanvas.h"
#include "resolutiondlg.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

// The particle count and the emission carried over: both move on every step of a system
// that plays.
using TFingerprint = std::pair<unsigned, float>;

class PreviewHoldTest : public EditorInProcessTest {
 protected:
  TFingerprint Fingerprint() const {
    TFxSprite* sprite = mFrame->GetCanvas()->GetPreview()->GetSystem(0);
    if (!sprite) return {0, -1};
    return {sprite->GetSystem().GetParticleCount(), sprite->GetSystem().GetEmissionAccumulator()};
  }
  // Each tick of the frame's timer steps a preview that plays: it has moved within kTicks
  // ticks, however long a loaded machine takes to bring them.
  static constexpr int kTicks = 20;
  bool Plays() {
    const TEventsSeen ticks({wxEVT_TIMER}, [this](wxEvent& event) {
      return static_cast<wxTimerEvent&>(event).GetTimer().GetOwner() == mFrame;
    });
    const TFingerprint before = Fingerprint();
    PumpUntil([&] { return Fingerprint() != before || ticks.Seen() >= kTicks; }, 120s);
    return Fingerprint() != before;
  }
  // The visible X windows titled `title`.
  static std::set<std::string> WindowsTitled(const std::string& title) {
    std::istringstream in(Shell("xdotool search --onlyvisible --name '^" + title + "$'"));
    std::set<std::string> ids;
    for (std::string id; in >> id;) ids.insert(id);
    return ids;
  }
  // A shown native message box titled `title` (its X window) that is none of `before`.
  static std::string NewWindowTitled(const std::string& title, const std::set<std::string>& before) {
    for (const std::string& id : WindowsTitled(title))
      if (!before.count(id)) return id;
    return "";
  }

  // Runs `open`, which shows a modal window; while it is open, a timer waits for `found`
  // to say it is there, takes a fingerprint, another once the frame's timer has ticked
  // kTicks times more (each tick steps a preview that plays), then `close`s it. The two
  // fingerprints, or nothing when the window never came or the ticks did not.
  std::optional<std::pair<TFingerprint, TFingerprint>> WhileOpen(const std::function<void()>& open,
                                                                 const std::function<bool()>& found,
                                                                 const std::function<void()>& close) {
    const TEventsSeen ticks({wxEVT_TIMER}, [this](wxEvent& event) {
      return static_cast<wxTimerEvent&>(event).GetTimer().GetOwner() == mFrame;
    });
    std::optional<TFingerprint> first;
    std::optional<std::pair<TFingerprint, TFingerprint>> both;
    int ticksAtFirst = 0;
    const auto until = std::chrono::steady_clock::now() + 20s;
    wxTimer watcher;
    watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (both) return;
      if (!first) {
        if (found()) {
          first = Fingerprint();
          ticksAtFirst = ticks.Seen();
        } else if (std::chrono::steady_clock::now() > until) {
          watcher.Stop();
        }
        return;
      }
      if (ticks.Seen() - ticksAtFirst >= kTicks) {
        both = std::pair{*first, Fingerprint()};
      } else if (std::chrono::steady_clock::now() <= until) {
        return;
      }
      watcher.Stop();
      close();
    });
    watcher.Start(50);
    open();
    watcher.Stop();
    return both;
  }
  void Command(int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    mFrame->ProcessWindowEvent(command);
  }
  void Answer(const std::string& window) { Shell("xdotool windowfocus --sync " + window + " key Return"); }
};

TEST_F(PreviewHoldTest, TheAboutBoxLeavesThePreviewPlayingWhileNoticesHoldIt) {
  ASSERT_TRUE(Plays()) << "the built-in effect plays";

  const auto about = WhileOpen([&] { Command(10040); }, [] { return ModalDialog("About Kestrix") != nullptr; },
                               [] { ModalDialog("About Kestrix")->EndModal(wxID_OK); });
  ASSERT_TRUE(about) << "the about box opened";
  EXPECT_NE(about->first, about->second) << "the preview plays behind the about box";

  // The resolution dialog, then its notice: the preview stands still until it is answered.
  std::string notice;
  const std::set<std::string> frame = WindowsTitled("Kestrix");  // the notice shares its title
  const auto resolution = WhileOpen(
      [&] { Command(10029); },
      [&] {
        if (wxDialog* dialog = ModalDialog("Resolution Changer")) {
          static_cast<CResolutionChanger*>(dialog)->mResolutionList->SetSelection(1);
          dialog->EndModal(wxID_OK);
          return false;
        }
        notice = NewWindowTitled("Kestrix", frame);
        return !notice.empty();
      },
      [&] { Answer(notice); });
  ASSERT_TRUE(resolution) << "the resolution notice appeared";
  EXPECT_EQ(resolution->first, resolution->second) << "the preview is held while the notice is open";
  EXPECT_TRUE(Plays()) << "and plays again once it is answered";

  TMGCanvas* canvas = mFrame->GetCanvas();
  EXPECT_FALSE(canvas->HasShownLuaError());
  std::string box;
  const auto error = WhileOpen(
      [&] { canvas->ShowLuaError("attempt to call a nil value"); },
      [&] { return !(box = NewWindowTitled("Error in Lua", {})).empty(); }, [&] { Answer(box); });
  ASSERT_TRUE(error) << "the \"Error in Lua\" box appeared";
  EXPECT_EQ(error->first, error->second) << "the preview is held while the box is open";
  EXPECT_TRUE(canvas->HasShownLuaError());
  EXPECT_TRUE(Plays());
}

}  // namespace
