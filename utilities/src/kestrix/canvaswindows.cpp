/*
 * Works on the engine's window tree: finds the window at a point, moves a window to another parent
 * and outlines one within a frame already begun. Searching looks only inside the top modal window.
 */
#include "canvaswindows.h"

#include <cstdio>

#include "core/graphics/renderer/renderer.h"
#include "core/window/modalwindow.h"
#include "core/window/window.h"
#include "core/window/windowmanager.h"

TWindow* WindowUnderPoint(TWindowManager& manager, int x, int y) {
  TModalWindow* top = manager.GetTopModal();
  if (!top) return nullptr;
  TPoint point(x, y);
  top->ScreenToLocal(point);
  // The right and bottom edges are outside: a window 100 wide takes x from 0 to 99.
  if (point.x < 0 || point.y < 0 || point.x >= top->GetWidth() || point.y >= top->GetHeight()) return nullptr;
  return top->FindWindowAt(point, -1);
}

bool WindowContains(const TWindow* outer, const TWindow* inner) {
  if (!outer) return false;
  for (const TWindow* w = inner; w; w = w->GetParent())
    if (w == outer) return true;
  return false;
}

bool MoveWindowUnder(TWindow* window, TWindow* parent) {
  // WindowContains also holds for a window and itself, so this refuses both that and a move under
  // a descendant, which would close the tree into a loop.
  if (!window || !parent || WindowContains(window, parent)) return false;
  if (TWindow* old = window->GetParent()) old->RemoveChild(window);
  return parent->AddChild(window, false);
}

std::string TWindowNamer::Next() {
  char name[32];
  std::snprintf(name, sizeof name, "x%0x4d", ++mCounter);
  return name;
}

void DrawWindowOutline(const TWindow& window, int gameWidth, int gameHeight, const TColor& colour) {
  TRenderer* renderer = TRenderer::GetInstance();
  if (!renderer || !renderer->IsDrawing()) return;
  TRect box;
  window.GetScreenRect(box);
  // The sides follow the clipped box, so a window reaching past the game area is outlined along
  // the area's edge.
  box.SetIntersection(box, TRect(0, 0, gameWidth, gameHeight));
  if (box.right <= box.left || box.bottom <= box.top) return;
  const TRect sides[] = {
      {box.left, box.top, box.right, box.top + 1},
      {box.left, box.bottom - 1, box.right, box.bottom},
      {box.left, box.top, box.left + 1, box.bottom},
      {box.right - 1, box.top, box.right, box.bottom},
  };
  for (const TRect& side : sides) renderer->DrawRect(side, colour, TTextureRef());
}

void TGrabMark::Set(const TPoint& point) {
  mPoint = point;
  // The extra 1 makes up for the exclusive right and bottom edges and keeps the point centred: a
  // radius of 3 would span 7 pixels.
  mHandle = TRect(point.x - kHandleRadius, point.y - kHandleRadius, point.x + kHandleRadius + 1, point.y + kHandleRadius + 1);
  mHitArea = TRect(point.x - kHitRadius, point.y - kHitRadius, point.x + kHitRadius + 1, point.y + kHitRadius + 1);
}
