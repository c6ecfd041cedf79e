#include "canvaspane.h"

#include <wx/scrolbar.h>

#include <algorithm>

#include "mgcanvas.h"

namespace {
constexpr int kLeastBarLength = 100;
}  // namespace

TCanvasPane::TCanvasPane(wxWindow* parent, wxWindowID canvasId) : wxWindow(parent, wxID_ANY) {
  mCanvas = new TMGCanvas(this, canvasId, wxDefaultPosition, wxDefaultSize, 0);
  mHorizontal = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
  mVertical = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
  // The least room: a bar of kLeastBarLength beside the other's thickness, so that a bar
  // shown in a small window still has room for its thumb (the bars' own best length is
  // less than the toolkit then asks for).
  const wxSize across = mHorizontal->GetBestSize(), down = mVertical->GetBestSize();
  SetMinSize(wxSize(std::max(across.x, kLeastBarLength) + down.x, std::max(down.y, kLeastBarLength) + across.y));
  mHorizontal->Hide();
  mVertical->Hide();
  Bind(wxEVT_SIZE, &TCanvasPane::OnSize, this);
  mCanvas->Bind(wxEVT_MOUSEWHEEL, &TCanvasPane::OnWheel, this);
  // Every way a bar moves, the thumb dragged included.
  for (const wxEventTypeTag<wxScrollEvent>& type :
       {wxEVT_SCROLL_CHANGED, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
        wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM})
    for (wxScrollBar* bar : {mHorizontal, mVertical}) bar->Bind(type, &TCanvasPane::OnScroll, this);
}

wxSize TCanvasPane::ViewSize(wxSize area, wxSize game, wxSize thickness) {
  wxSize view = area;
  // A bar that appears narrows the other direction, which may then need its bar too.
  bool horizontal = false, vertical = false;
  for (int pass = 0; pass < 2; ++pass) {
    if (!horizontal && view.x < game.x) horizontal = true, view.y = std::max(0, area.y - thickness.y);
    if (!vertical && view.y < game.y) vertical = true, view.x = std::max(0, area.x - thickness.x);
  }
  return view;
}

bool TCanvasPane::Layout() {
  const wxSize area = GetClientSize();
  const wxSize game(mCanvas->GetGameWidth(), mCanvas->GetGameHeight());
  const wxSize thickness(mVertical->GetBestSize().x, mHorizontal->GetBestSize().y);
  const wxSize view = ViewSize(area, game, thickness);
  mCanvas->SetSize(0, 0, view.x, view.y);
  const bool horizontal = view.x < game.x, vertical = view.y < game.y;
  mHorizontal->Show(horizontal);
  mVertical->Show(vertical);
  // A bar's position stays where it was, as far as the new page size lets it.
  if (horizontal) {
    mHorizontal->SetSize(0, view.y, view.x, area.y - view.y);
    mHorizontal->SetScrollbar(std::min(mHorizontal->GetThumbPosition(), game.x - view.x), view.x, game.x, view.x);
  }
  if (vertical) {
    mVertical->SetSize(view.x, 0, area.x - view.x, view.y);
    mVertical->SetScrollbar(std::min(mVertical->GetThumbPosition(), game.y - view.y), view.y, game.y, view.y);
  }
  mCanvas->SetViewOrigin(horizontal ? mHorizontal->GetThumbPosition() : 0, vertical ? mVertical->GetThumbPosition() : 0);
  return true;
}

void TCanvasPane::OnSize(wxSizeEvent&) { Layout(); }

void TCanvasPane::OnScroll(wxScrollEvent& event) {
  Layout();
  event.Skip();
}

void TCanvasPane::OnWheel(wxMouseEvent& event) {
  wxScrollBar* bar = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || event.ShiftDown() ? mHorizontal : mVertical;
  if (!bar->IsShown() || event.GetWheelDelta() <= 0) return;
  // A notch moves the view by a tenth of the bar's page, as far as the bar goes.
  const int notches = event.GetWheelRotation() / event.GetWheelDelta();
  const int step = std::max(1, bar->GetPageSize() / 10);
  bar->SetThumbPosition(std::clamp(bar->GetThumbPosition() - notches * step, 0, bar->GetRange() - bar->GetThumbSize()));
  Layout();
}
