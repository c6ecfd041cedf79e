/*
 * Holds the display's back buffer locked from construction to destruction, so its pixel pointer is
 * good only while the view lives.
 */
#include "backbuffer.h"

#include "core/graphics/renderer/renderer.h"
#include "platform/ddraw/ddraw.h"
#include "win/display/directx.h"
#include "win/display/dxdisplayhandler.h"

TBackBufferView::TBackBufferView() {
  TRenderer* renderer = TRenderer::GetInstance();
  TDXDisplayHandler* handler = renderer ? renderer->GetDisplayHandler() : nullptr;
  if (!handler || !handler->GetData() || !handler->GetData()->mContext) return;
  IDirectDrawSurface7* back = handler->GetData()->mContext->GetBackBuffer();
  if (!back) return;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  if (back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return;
  // Set only once the lock has succeeded, so the destructor never unlocks a surface this view did
  // not lock.
  mSurface = back;
  mPixels = static_cast<const u8*>(desc.lpSurface);
  mPitch = desc.lPitch;
  mWidth = int(desc.dwWidth);
  mHeight = int(desc.dwHeight);
}

TBackBufferView::~TBackBufferView() {
  if (mSurface) mSurface->Unlock(nullptr);
}
