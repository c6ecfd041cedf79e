/*
 * Keeps a list of children per layer beside the window's ordinary child list, so that a switch can
 * hide every child and show one layer's again.
 */
#include "core/window/layeredwindow.h"

#include <algorithm>

#include "core/window/windowmanager.h"

TLayeredWindow::TLayeredWindow(u32 layerCount) : mLayers(layerCount) {}

bool TLayeredWindow::AddChild(TWindow* child, bool notify) {
  if (!TWindow::AddChild(child, notify)) return false;
  if (mCurrentLayer == -1) {
    for (TWindowList& list : mLayers) list.push_back(child);
  } else if (IsLayer(mCurrentLayer)) {
    // The layer current at the time of adding decides, so select the layer before adding its
    // children.
    mLayers[mCurrentLayer].push_back(child);
  }
  return true;
}

void TLayeredWindow::RemoveChild(TWindow* child) {
  TWindow::RemoveChild(child);
  for (TWindowList& list : mLayers) {
    auto it = std::find(list.begin(), list.end(), child);
    if (it != list.end()) list.erase(it);
  }
}

void TLayeredWindow::SetLayer(i32 layer) {
  if (layer == mCurrentLayer || !IsLayer(layer)) return;
  mCurrentLayer = layer;
  // Hiding comes first because a child may be in several layers and must end up visible if the new
  // one holds it.
  TWindowClearFlags hide(kWindowVisible, false);
  ApplySpider(hide, false);
  if (!mLayers.empty())
    for (TWindow* child : mLayers[layer == -1 ? 0 : layer]) child->SetFlags(child->GetFlags() | kWindowVisible);
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SetDirty();
}
