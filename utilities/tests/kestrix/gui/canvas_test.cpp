// The engine canvas in a frame of a laptop's screen and of a large one: scroll bars
// appear exactly when the game screen does not fit, dragging them to their ends shows
// the game screen's bottom-right corner, the wheel scrolls, and a drag in the canvas
// moves the selected layer by exactly the pointer's movement, scrolled or not.
#include <wx/scrolbar.h>

#include <string>
#include <utility>

#include "canvaspane.h"
#include "guiharness.h"
#include "inprocess.h"
#include "kestrixframe.h"
#include "mgcanvas.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;

TEST(CanvasViewTest, ABarTakesItsRoomOnlyWhenTheGameScreenDoesNotFit) {
  const wxSize game(800, 600), thickness(15, 12);
  const struct {
    wxSize area, view;
  } cases[] = {
      {{1000, 700}, {1000, 700}},  // fits: no bars
      {{800, 600}, {800, 600}},    // fits exactly
      {{700, 700}, {700, 688}},    // too narrow: a horizontal bar, the rest still tall enough
      {{1000, 500}, {985, 500}},   // too low: a vertical bar, the rest still wide enough
      {{810, 605}, {810, 605}},
      {{790, 605}, {775, 593}},  // the horizontal bar makes it too low as well
      {{805, 590}, {790, 578}},  // the vertical bar makes it too narrow as well
      {{745, 510}, {730, 498}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TCanvasPane::ViewSize(c.area, game, thickness), c.view) << c.area.x << "x" << c.area.y;
}

class CanvasTest : public EditorInProcessTest {
 protected:
  // The canvas's rectangle on the screen: left, top, right, bottom (inclusive).
  struct TBox {
    int left, top, right, bottom;
  };
  TBox ScreenBox() const {
    const TMGCanvas* canvas = mFrame->GetCanvas();
    const wxPoint at = canvas->ClientToScreen(wxPoint(0, 0));
    const wxSize size = canvas->GetClientSize();
    return {at.x, at.y, at.x + size.x - 1, at.y + size.y - 1};
  }
  wxScrollBar* Bar(bool horizontal) const {
    for (wxWindow* child : mFrame->GetCanvas()->GetParent()->GetChildren())
      if (auto* bar = dynamic_cast<wxScrollBar*>(child); bar && bar->IsVertical() != horizontal) return bar;
    return nullptr;
  }
  // Drags a bar's thumb from its start past the bar's far end, as a hand does.
  void DragThumbToEnd(wxScrollBar* bar) {
    const wxSize size = bar->GetClientSize();
    const bool horizontal = !bar->IsVertical();
    const int length = horizontal ? size.x : size.y, across = (horizontal ? size.y : size.x) / 2;
    const int grip = length * bar->GetThumbSize() / bar->GetRange() / 2;
    const auto at = [&](int along) { return horizontal ? wxPoint(along, across) : wxPoint(across, along); };
    MoveMouseTo(bar, at(grip).x, at(grip).y);
    PressLeft();
    for (int along : {grip + 20, length / 2, length + 40}) MoveMouseTo(bar, at(along).x, at(along).y);
    ReleaseLeft();
  }
  std::pair<int, int> Cross() {
    const TBox box = ScreenBox();
    return FindSelectedCross(TakeShot(mDir / "canvas.ppm"), box.left, box.top, box.right, box.bottom);
  }
};

TEST_F(CanvasTest, ScrollBarsShowTheWholeGameScreenAndDragsStayExact) {
  const struct {
    wxSize frame;
    bool scrolls;
  } cases[] = {{{1280, 800}, true}, {{1600, 1200}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame.x) + "x" + std::to_string(c.frame.y));
    TMGCanvas* canvas = mFrame->GetCanvas();
    const wxSize before = canvas->GetClientSize();
    mFrame->SetSize(0, 0, c.frame.x, c.frame.y);
    // Laid out anew at the frame's size, then painted at it.
    ASSERT_TRUE(PumpUntil([&] { return canvas->GetClientSize() != before; }, 10s));
    PumpTicks(3);
    const wxSize view = canvas->GetClientSize();
    const int hiddenX = 800 - view.x, hiddenY = 600 - view.y;
    ASSERT_EQ(hiddenX > 0 || hiddenY > 0, c.scrolls) << view.x << "x" << view.y;
    for (bool horizontal : {true, false}) {
      wxScrollBar* bar = Bar(horizontal);
      ASSERT_NE(bar, nullptr);
      EXPECT_EQ(bar->IsShown(), (horizontal ? hiddenX : hiddenY) > 0) << "horizontal " << horizontal;
    }

    TBox box = ScreenBox();
    const auto [ox, oy] = FindOriginMarker(TakeShot(mDir / "start.ppm"), box.left, box.top, box.right, box.bottom);
    ASSERT_GE(ox, 0) << "the origin marker is in view";
    int sx = 0, sy = 0;
    if (c.scrolls) {
      for (bool horizontal : {true, false})
        if (Bar(horizontal)->IsShown()) DragThumbToEnd(Bar(horizontal));
      EXPECT_TRUE(PumpUntil([&] { return canvas->GetViewOrigin() == wxPoint(std::max(hiddenX, 0), std::max(hiddenY, 0)); }))
          << "the bars reach the game screen's far edges: " << canvas->GetViewOrigin().x << "," << canvas->GetViewOrigin().y;
      sx = canvas->GetViewOrigin().x, sy = canvas->GetViewOrigin().y;
      PumpTicks(3);  // painted scrolled
      box = ScreenBox();
      const TShot shot = TakeShot(mDir / "scrolled.ppm");
      // The marker moved up and left by the scroll, so the canvas's last column and row
      // are the game screen's.
      EXPECT_EQ(FindOriginMarker(shot, box.left, box.top, box.right, box.bottom), (std::pair{ox - sx, oy - sy}));
      EXPECT_EQ(canvas->GetPreview()->GetScrollX(), sx);
      EXPECT_EQ(canvas->GetPreview()->GetScrollY(), sy);
      // The wheel over the canvas scrolls up, and back down to the bottom edge.
      MoveMouseTo(canvas, 50, 50);
      Xdotool("click 4");
      EXPECT_TRUE(PumpUntil([&] { return canvas->GetViewOrigin().y < sy; })) << "up";
      Xdotool("click 5");
      Xdotool("click 5");
      EXPECT_TRUE(PumpUntil([&] { return canvas->GetViewOrigin().y == sy; })) << "down to the edge";
      EXPECT_EQ(canvas->GetViewOrigin().x, sx);
    }

    // A drag from the selected system's cross, step by step as a hand drags; the cross is
    // read where two shots in a row show it (the canvas painted where the wheel left it).
    std::pair<int, int> cross = Cross(), again{-1, -1};
    PumpUntil([&] {
      PumpTicks(3);
      again = Cross();
      return std::exchange(cross, again) == again;
    }, 10s);
    const auto [cx, cy] = cross;
    ASSERT_GE(cx, 0) << "the selected system's cross is in view";
    const wxPoint start = canvas->ScreenToClient(wxPoint(cx, cy));
    MoveMouseTo(canvas, start.x, start.y);
    PressLeft();
    for (int step = 1; step <= 4; ++step) MoveMouseTo(canvas, start.x + 10 * step, start.y + 30 * step / 4);
    ReleaseLeft();
    std::pair<int, int> movedTo;
    PumpUntil([&] { return (movedTo = Cross()) == std::pair{cx + 40, cy + 30}; }, 3s);
    EXPECT_EQ(movedTo, (std::pair{cx + 40, cy + 30})) << "the system follows the pointer";
  }
}

}  // namespace
