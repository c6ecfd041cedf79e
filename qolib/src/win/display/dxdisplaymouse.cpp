// The platform's door to the software cursor and a few window services of the context.
#include "platform/win32/winuser.h"
#include "win/display/directx.h"
#include "win/display/displaylinks.h"
#include "win/display/dxcursor.h"
#include "win/display/dxdisplayhandler.h"

TPoint TDXDisplayHandler::DrawMouse(i32 x, i32 y) { return mData->mCursor->DrawMouse(x, y, false); }

void TDXDisplayHandler::EraseMouse() { mData->mCursor->EraseMouse(); }

void TDXDisplayHandler::ShowMouse(bool show) { mData->mCursor->ShowMouse(show); }

bool TDXDisplayHandler::SetMouseImage(i32, const TTextureRef& image, i32 hotX, i32 hotY, bool flag) {
  return mData->mCursor->SetMouseImage(image, hotX, hotY, flag);
}

bool TDXDisplayHandler::RefreshCursor() {
  return mData->mCursor->ApplySystemCursor(GetDisplayPlatform().IsCursorVisible());
}

void TDXDisplayHandler::UpdateMouseBounds() { mData->mCursor->UpdateMouseBounds(); }

void TDXDisplayHandler::ResetMouse() { mData->mCursor->ResetMouse(); }

TPoint TDXDisplayHandler::GetMousePosition() { return mData->mCursor->GetMousePosition(); }

TPoint TDXDisplayHandler::GetWindowOrigin() {
  POINT p{0, 0};
  mData->mContext->GetWindowOrigin(&p);
  return TPoint(p.x, p.y);
}

HRESULT TDXDisplayHandler::BltToScreen(const TRect& destination, const TRect& source) {
  return mData->mContext->BlitBackToFront(RECT{destination.left, destination.top, destination.right, destination.bottom},
                                          RECT{source.left, source.top, source.right, source.bottom});
}

void TDXDisplayHandler::FlipToGDISurface() {
  // The stand-in's display has no separate GDI surface: the front surface is what shows.
}

bool TDXDisplayHandler::IsFlipDone() {
  if (!mData || !mData->mContext) return false;
  IDirectDrawSurface7* back = mData->mContext->GetBackBuffer();
  if (!back) return false;
  // The stand-in reports blits and flips alike through the flip status.
  return back->GetFlipStatus(DDGFS_ISFLIPDONE) != DDERR_WASSTILLDRAWING;
}
