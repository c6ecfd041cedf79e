// The main frame's panes: the View menu's show and hide commands, and the layout kept
// in the configuration store.
#include <wx/aui/aui.h>
#include <wx/config.h>
#include <wx/listbox.h>
#include <wx/wupdlock.h>

#include <algorithm>

#include "historypane.h"
#include "kestrixframe.h"
#include "layerspane.h"
#include "mgcanvas.h"
#include "outputpane.h"
#include "panelayout.h"
#include "propertiespane.h"
#include "scripttext.h"
#include "toolkitfocus.h"
#include "toolkitsize.h"

namespace {

constexpr int kIdToggleLayers = 10063;

// The View item's id to the pane it shows: Layers, Properties, History, Output.
TPaneKind KindOfItem(int id) {
  static const TPaneKind kKinds[] = {kPaneLayers, kPaneProperties, kPaneHistory, kPaneOutput};
  return kKinds[std::clamp(id - kIdToggleLayers, 0, 3)];
}

TPaneState StateOf(const wxAuiPaneInfo& info) {
  TPaneState pane;
  pane.caption = FromWx(info.caption);
  pane.floating = info.IsFloating();
  pane.hidden = !info.IsShown();
  pane.direction = info.dock_direction;
  pane.position = info.dock_pos;
  pane.proportion = info.dock_proportion;
  pane.bestWidth = info.best_size.x, pane.bestHeight = info.best_size.y;
  pane.x = info.rect.x, pane.y = info.rect.y, pane.width = info.rect.width, pane.height = info.rect.height;
  if (info.frame) {
    pane.floatX = info.frame->GetPosition().x, pane.floatY = info.frame->GetPosition().y;
    pane.floatWidth = info.frame->GetSize().x, pane.floatHeight = info.frame->GetSize().y;
  } else {
    pane.floatX = info.floating_pos.x, pane.floatY = info.floating_pos.y;
    pane.floatWidth = info.floating_size.x, pane.floatHeight = info.floating_size.y;
  }
  return pane;
}

void ApplyState(const TPaneState& pane, wxAuiPaneInfo& info) {
  if (pane.floating) info.Float();
  else info.Dock();
  info.Show(!pane.hidden);
  info.Direction(pane.direction);
  info.Position(pane.position);
  info.dock_proportion = pane.proportion;
  if (pane.bestWidth > 0 && pane.bestHeight > 0) info.BestSize(pane.bestWidth, pane.bestHeight);
  info.FloatingPosition(pane.floatX, pane.floatY);
  if (pane.floatWidth > 0 && pane.floatHeight > 0) info.FloatingSize(pane.floatWidth, pane.floatHeight);
}

}  // namespace

wxWindow* TKestrixFrame::PaneWindow(int kind) const {
  switch (kind) {
    case kPaneProperties:
      return mProperties->GetWindow();
    case kPaneLayers:
      return mLayersPane->GetWindow();
    case kPaneHistory:
      return mHistory->GetWindow();
    default:
      return mOutput->GetWindow();
  }
}

void TKestrixFrame::GiveEachPaneItsLeastSize() {
  wxAuiPaneInfoArray& panes = mDockManager.GetAllPanes();
  for (size_t i = 0; i < panes.GetCount(); ++i) {
    wxAuiPaneInfo& info = panes[i];
    if (!info.window) continue;
    // A notebook's least in the layout is what its tabs and largest page need, or the
    // toolkit is handed a notebook smaller than its own least at the window's least size.
    KeepNotebooksAtToolkitLeast(info.window);
    const wxSize least = info.window->GetSizer() ? info.window->GetSizer()->GetMinSize() : info.window->GetEffectiveMinSize();
    info.MinSize(std::max(info.min_size.x, least.x), std::max(info.min_size.y, least.y));
  }
}

void TKestrixFrame::KeepLeastSize() {
  // The docking layout is the window's sizer: the docks as they are now and the canvas's
  // least room (its scroll bars') beside them. The docks keep their widths as the window
  // narrows and the canvas alone gives way, so the window stops there.
  if (!GetSizer()) return;
  const wxSize least = GetSizer()->GetMinSize();
  // Told again only when the layout's least or the bars around it have changed: the
  // frame the window manager puts around the window changes nothing (DoSetSizeHints).
  if (least == mLeastClientSize && ClientToWindowSize(least) == GetMinSize()) return;
  mLeastClientSize = least;
  SetMinSize(ClientToWindowSize(least));
  // A window already smaller (the first layout, before the window manager heard of the
  // least size) would squeeze its notebooks until the next resize.
  const wxSize client = GetClientSize();
  if (!IsMaximized() && !IsFullScreen() && (client.x < least.x || client.y < least.y)) {
    SetClientSize(wxSize(std::max(client.x, least.x), std::max(client.y, least.y)));
    Layout();
  }
}

void TKestrixFrame::DoSetSizeHints(int minW, int minH, int maxW, int maxH, int incW, int incH) {
  // The window manager is told the least of the window without its frame: the toolkit
  // takes the frame it knows now from the whole window's least. Each time the frame
  // changes (none before the window manager has framed the window, a maximised window's
  // thinner one, the restored one's) the toolkit tells the least again from the whole
  // window's least it holds; measured here around the client area as the window is now,
  // the least told stays the panes' with the bars, and a user dragging a restored window
  // smaller meets one least from the start, not one that moves once the frame is known.
  if (mLeastClientSize.x > 0 && mLeastClientSize.y > 0) {
    const wxSize whole = ClientToWindowSize(mLeastClientSize);
    minW = whole.x, minH = whole.y;
  }
  wxFrame::DoSetSizeHints(minW, minH, maxW, maxH, incW, incH);
}

void TKestrixFrame::OnTogglePane(wxCommandEvent& event) {
  wxAuiPaneInfo& info = mDockManager.GetPane(PaneWindow(KindOfItem(event.GetId())));
  if (info.IsShown()) KeepKeysOutOf(info.window);
  info.Show(!info.IsShown());
  // What the pane took in while hidden (a tab per layer opened) may need more room than
  // it had; and it is drawn once the toolkit has laid it out, not at once by the docking
  // update (a notebook drawn before its new tabs have a size draws them at negative ones).
  const wxWindowUpdateLocker drawnLater(this);
  if (info.IsShown()) GiveEachPaneItsLeastSize();
  mDockManager.Update();
}

void TKestrixFrame::OnPaneClose(wxAuiManagerEvent& event) {
  event.Skip();
  if (event.GetPane()) KeepKeysOutOf(event.GetPane()->window);
}

void TKestrixFrame::KeepKeysOutOf(wxWindow* pane) {
  // Handed to the canvas before the pane goes: a widget hidden with the focus leaves its
  // notebooks holding it, and each page they show later takes it, off the screen.
  if (pane && HoldsToolkitFocus(pane)) mCanvas->SetFocus();
}

void TKestrixFrame::OnUpdatePaneItem(wxUpdateUIEvent& event) {
  if (!mProperties || !mLayersPane || !mHistory || !mOutput) return;
  event.Check(mDockManager.GetPane(PaneWindow(KindOfItem(event.GetId()))).IsShown());
}

void TKestrixFrame::OnSaveLayout(wxCommandEvent&) {
  wxConfigBase* config = wxConfigBase::Get();
  const wxPoint position = GetPosition();
  const wxSize size = GetSize();
  config->Write("APP", ToWx(EncodeAppEntry(IsMaximized(), position.x, position.y, size.x, size.y)));
  for (int kind = 0; kind < kPaneCount; ++kind)
    config->Write(PaneKey(TPaneKind(kind)), ToWx(EncodePaneEntry(StateOf(mDockManager.GetPane(PaneWindow(kind))))));
  config->Flush();
  OutputText("Layout saved.");
}

void TKestrixFrame::OnLoadLayout(wxCommandEvent&) {
  wxConfigBase* config = wxConfigBase::Get();
  const bool saved = !config->Read("APP", wxEmptyString).empty();
  for (int kind = 0; kind < kPaneCount; ++kind) {
    wxAuiPaneInfo& info = mDockManager.GetPane(PaneWindow(kind));
    TPaneState pane = StateOf(info);
    if (saved) {
      if (!ApplyPaneEntry(FromWx(config->Read(PaneKey(TPaneKind(kind)), wxEmptyString)), &pane)) continue;
    } else {
      ApplyDefaultLayout(TPaneKind(kind), &pane);
    }
    ApplyState(pane, info);
    mDockManager.Update();
  }
}
