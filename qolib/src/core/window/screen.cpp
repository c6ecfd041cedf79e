/*
 * Paints the bottom layer of a frame, an optional colour fill and then the manager's background
 * texture, and has each setter mark the window manager dirty so that the change gets drawn.
 */
#include "core/window/screen.h"

#include "core/window/windowhost.h"
#include "core/window/windowmanager.h"

namespace {
void SetManagerDirty() {
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SetDirty();
}
}  // namespace

TScreen::TScreen() {
  AddFlags(kWindowPass1 | kWindowFillsScreen);
  SetName("_screen_");
}

void TScreen::Draw() {
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindowHost& host = GetWindowHost();
  // mNoClear wins over mAlwaysClear; with both off, the fill needs this screen to be the top modal
  // window.
  if (!mNoClear && (mAlwaysClear || (manager && manager->GetTopModal() == this)))
    host.DrawRect(host.GetViewport(), mBackgroundColor);
  if (manager)
    if (TTextureRef background = manager->GetBackground()) host.CopyToDisplay(background);
}

void TScreen::SetAlwaysClear(bool on) {
  mAlwaysClear = on;
  SetManagerDirty();
}

void TScreen::SetNoClear(bool on) {
  mNoClear = on;
  SetManagerDirty();
}

void TScreen::SetBackgroundColor(const TColor& colour) {
  mBackgroundColor = colour;
  SetManagerDirty();
}
