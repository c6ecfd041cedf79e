/*
 * Draws, moves and erases a software mouse cursor on the display's buffers and presents frames
 * with it. SetMouseImage turns a texture into pixel runs through BuildRuns and creates three
 * surfaces: two that take turns holding the background, chosen by mSaveIndex, and one for
 * composing. A forced DrawMouse targets the back buffer, an unforced one the front buffer;
 * mDrawIntoBackBuffer remembers which, so that RestoreBackground repairs the same one. A lost
 * surface sets mImageLost, which stops drawing until RestoreMouseImage clears it; Present tries
 * that before it shows a frame.
 */
#include "win/display/dxcursor.h"

#include <algorithm>
#include <cstring>

#include "core/base/dxerror.h"
#include "core/base/log.h"
#include "core/base/settingsstore.h"
#include "platform/win32/winuser.h"
#include "win/display/directx.h"
#include "win/display/displaylinks.h"
#include "win/display/dxmouselock.h"

namespace {

constexpr u32 kBackgroundInterval = 16;

void LogDx(HRESULT result, int line) {
  if (result == DDERR_OUTOFVIDEOMEMORY) GetDisplayPlatform().OnOutOfVideoMemory();
  LogDxError(result, "dxcursor.cpp", line);
}

i32 LowBit(DWORD mask) { return mask ? __builtin_ctz(mask) : 0; }
i32 BitCount(DWORD mask) { return __builtin_popcount(mask); }

// A channel of a 15/16-bit screen: value x alpha cut to the mask's width, at its place.
u16 PackedPart(u32 channel, u32 alpha, DWORD mask) {
  // An opaque full channel fills its mask: 255 x 255 = 65025, shifted right by 11 for a five-bit
  // mask, gives 31. A zero mask has no bits and yields 0.
  i32 bits = BitCount(mask);
  u32 v = (channel * alpha) >> (16 - bits);
  v &= (1u << bits) - 1u;
  return static_cast<u16>(v << LowBit(mask));
}

bool Intersect(const RECT& a, const RECT& b, RECT* out) {
  out->left = std::max(a.left, b.left);
  out->top = std::max(a.top, b.top);
  out->right = std::min(a.right, b.right);
  out->bottom = std::min(a.bottom, b.bottom);
  // The rectangles are half-open, so two that only touch at an edge do not intersect.
  return out->left < out->right && out->top < out->bottom;
}

}  // namespace

TDXCursor::TDXCursor(TDXContext* context) : mContext(context) {}

TDXCursor::~TDXCursor() { ReleaseCursorSurfaces(); }

f32 TDXCursor::Scale() const { return GetDisplayPlatform().GetViewportScale(); }

RECT TDXCursor::WindowRect() { return mContext->GetDisplay().GetWindowRect(); }

bool TDXCursor::IsWindowed() { return mContext->GetDisplay().IsWindowed() != 0; }

// Turns the system's screen position into one relative to the window and divided by the viewport
// scale: at scale 2, with the window's left at 100, screen x 300 becomes 100. Outside the window
// the result can be negative or too large, which DrawMouse tests for in windowed mode.
void TDXCursor::ReadPosition() {
  POINT p{};
  GetCursorPos(&p);
  RECT w = WindowRect();
  f32 s = Scale();
  if (s == 0.0f) s = 1.0f;
  mX = static_cast<i32>(static_cast<f32>(p.x - w.left) / s);
  mY = static_cast<i32>(static_cast<f32>(p.y - w.top) / s);
}

// Places the image with its hot spot on the given position and cuts it to clip. Source is trimmed
// by the same amounts as dest, so both keep equal sizes and the blits do not stretch. With
// clip.left 0, scale 1, x 2 and a hot spot at 5, dest would start at -3; it becomes 0 and
// source.left becomes 3.
TDXCursor::TRects TDXCursor::CursorRects(i32 x, i32 y, const RECT& clip) const {
  TRects r{};
  f32 s = Scale();
  LONG left = clip.left + static_cast<LONG>(static_cast<f32>(x) * s + 0.5f) - mHotX;
  LONG top = clip.top + static_cast<LONG>(static_cast<f32>(y) * s + 0.5f) - mHotY;
  r.dest = RECT{left, top, left + mWidth, top + mHeight};
  r.source = RECT{0, 0, mWidth, mHeight};
  if (r.dest.right <= clip.left || r.dest.bottom <= clip.top || r.dest.left > clip.right ||
      r.dest.top > clip.bottom) {
    r.empty = true;
    return r;
  }
  if (r.dest.left < clip.left) r.source.left += clip.left - r.dest.left, r.dest.left = clip.left;
  if (r.dest.top < clip.top) r.source.top += clip.top - r.dest.top, r.dest.top = clip.top;
  if (r.dest.right > clip.right) r.source.right -= r.dest.right - clip.right, r.dest.right = clip.right;
  if (r.dest.bottom > clip.bottom) r.source.bottom -= r.dest.bottom - clip.bottom, r.dest.bottom = clip.bottom;
  // A cursor that starts exactly on the right or bottom edge passes the test above and is caught
  // here.
  r.empty = r.dest.left >= r.dest.right || r.dest.top >= r.dest.bottom;
  return r;
}

// The clip for back buffer drawing, whose origin is 0,0 and not the window's place on the desktop.
// The window rectangle serves only when the platform gives no screen rectangle.
RECT TDXCursor::ScreenClip() {
  TRect screen;
  if (!GetDisplayPlatform().GetScreenWindowRect(&screen)) return WindowRect();
  f32 s = Scale();
  return RECT{0, 0, static_cast<LONG>(screen.right * s + 0.5f), static_cast<LONG>(screen.bottom * s + 0.5f)};
}

IDirectDrawSurface7* TDXCursor::Target(bool backBuffer) {
  return backBuffer ? mContext->GetBackBuffer() : mContext->GetFrontBuffer();
}

// Decides whether an unforced draw may go ahead. Once ResetMouse has cleared mPositionKnown,
// background calls are refused until an explicit call reads the position again.
bool TDXCursor::ShouldDrawMouse(const RECT& window, bool explicitCall) {
  if (!mPositionKnown) {
    if (!explicitCall) return false;
    ReadPosition();
    mPositionKnown = true;
  }
  if (!explicitCall && GetDisplayPlatform().GetTime() - mLastDrawTime < kBackgroundInterval) return false;
  f32 s = Scale();
  LONG left = window.left + static_cast<LONG>(mX * s + 0.5f) - mHotX;
  LONG top = window.top + static_cast<LONG>(mY * s + 0.5f) - mHotY;
  // A cursor that is not wholly on the desktop, or has no surfaces, is not drawn directly; the
  // windows are marked dirty instead.
  bool onDesktop = left >= 0 && top >= 0 && left + mWidth <= mContext->GetDesktopWidth() &&
                   top + mHeight <= mContext->GetDesktopHeight();
  if (mSurfaces[0] && onDesktop) {
    if (explicitCall && IsWindowsVistaOrLater())
      return !IsWindowed() && !GetDisplayPlatform().IsHostWindowMode();
    return true;
  }
  GetDisplayPlatform().SetWindowsDirty();
  return false;
}

// In full screen the front buffer may be touched only while the application holds the display and
// no flip is pending. A window needs just an existing back buffer.
bool TDXCursor::CanDrawNow() {
  IDirectDrawSurface7* back = mContext->GetBackBuffer();
  if (!back) return false;
  if (IsWindowed()) return true;
  IDirectDraw7* dd = mContext->GetDirectDraw();
  return dd && dd->TestCooperativeLevel() == DD_OK && back->GetFlipStatus(DDGFS_ISFLIPDONE) == DD_OK;
}

TPoint TDXCursor::DrawMouse(i32 x, i32, bool force) {
  if (mImageLost || !mShown) return TPoint(mX, mY);
  const bool background = x == -1 && !force;
  // The display's mode, window rectangle and surfaces belong to the mutex, so every check
  // after the first ones runs under it; a busy mutex costs a background call its draw.
  TDXMouseLock lock(mContext->GetMouseMutex(), background);
  if (!lock.IsHeld()) return TPoint(mX, mY);
  if (!IsWindowed() && !GetDisplayPlatform().IsActive()) return TPoint(mX, mY);
  RECT window = WindowRect();
  if (!force && !ShouldDrawMouse(window, x != -1)) return TPoint(mX, mY);
  if (mWidth == 0 || mHeight == 0) return TPoint(mX, mY);
  if (x == -1) ReadPosition();
  if (!force && !CanDrawNow() && mPositionKnown) return TPoint(mX, mY);
  if (!mSurfaces[0] || !mSurfaces[1]) return TPoint(mX, mY);
  IDirectDrawSurface7* target = Target(force);
  if (!target) return TPoint(mX, mY);
  const i32 px = mX, py = mY;
  // The cursor already stands at this position with its background saved, so another draw would
  // change nothing.
  if (px == mDrawnX && py == mDrawnY && mBackgroundSaved && !force && mPositionKnown) return TPoint(px, py);
  f32 s = Scale();
  if (IsWindowed() && (px * s < 0 || py * s < 0 || px * s >= window.right - window.left ||
                       py * s >= window.bottom - window.top)) {
    // The pointer has left the window. EraseMouse takes the mutex that is already held here, so
    // its owner must be able to enter it again. It can also reset the position to -1, which is why
    // the position is read again before it is returned.
    EraseMouse();
    ReadPosition();
    return TPoint(mX, mY);
  }
  RECT clip = force ? ScreenClip() : window;
  const bool canSave = mSurfaces[2] != nullptr;
  TRects now = CursorRects(px, py, clip);
  // The current surface still holds the background of the cursor on screen, so the new background
  // goes into the other one; the two swap roles at the end.
  IDirectDrawSurface7* next = mSurfaces[1 - mSaveIndex];
  IDirectDrawSurface7* current = mSurfaces[mSaveIndex];
  if (!now.empty && canSave) {
    // This copy is taken while the old cursor is still on the target, so it may contain old cursor
    // pixels. The overlap step below replaces them.
    HRESULT hr = next->Blt(&now.source, target, &now.dest, DDBLT_WAIT, nullptr);
    if (hr == DDERR_SURFACELOST) {
      mImageLost = true;
      mBackgroundSaved = false;
      return TPoint(px, py);
    }
    if (hr != DD_OK) LogDx(hr, __LINE__);
  }
  if (mBackgroundSaved && !now.empty) {
    // Where the old cursor still covers the new area, the clean background is in the
    // current save surface.
    TRects old = CursorRects(mDrawnX, mDrawnY, clip);
    RECT overlap;
    if (!old.empty && Intersect(old.dest, now.dest, &overlap)) {
      // Both rectangles are the overlap expressed in each save surface's own coordinates; the
      // source offsets account for a cursor cut at the clip edge. With the old cursor at 10 to 42
      // and the new one at 14 to 46, the overlap is 14 to 42: it is read from 4 in the old surface
      // and written to 0 in the new.
      RECT from{overlap.left - old.dest.left + old.source.left, overlap.top - old.dest.top + old.source.top, 0, 0};
      from.right = from.left + (overlap.right - overlap.left);
      from.bottom = from.top + (overlap.bottom - overlap.top);
      RECT to{overlap.left - now.dest.left + now.source.left, overlap.top - now.dest.top + now.source.top, 0, 0};
      to.right = to.left + (overlap.right - overlap.left);
      to.bottom = to.top + (overlap.bottom - overlap.top);
      HRESULT hr = next->Blt(&to, current, &from, DDBLT_WAIT, nullptr);
      if (hr != DD_OK) LogDx(hr, __LINE__);
    }
  }
  // Set before RestoreBackground runs below, which picks its target by this flag.
  mDrawIntoBackBuffer = force;
  if (!now.empty) {
    HRESULT hr = mSurfaces[2]->Blt(nullptr, next, nullptr, DDBLT_WAIT, nullptr);
    if (hr != DD_OK) LogDx(hr, __LINE__);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    hr = mSurfaces[2]->Lock(nullptr, &desc, 0, nullptr);
    if (hr == DD_OK) {
      // The composing surface now holds the clean new background, and the image is blended over it
      // off screen, so the target never shows a half-drawn cursor.
      BlendRuns(static_cast<u8*>(desc.lpSurface), desc.lPitch, mAlternateShown ? mAlternateRuns : mRuns);
      mSurfaces[2]->Unlock(nullptr);
    } else {
      LogDx(hr, __LINE__);
    }
    // The old cursor goes first: restoring after the blit below would wipe out part of the new
    // cursor wherever they overlap. This also has to come before mDrawnX, mDrawnY and mSaveIndex
    // change, because they still describe the old cursor.
    if (!RestoreBackground(clip)) {
      if (mImageLost) {
        GetDisplayPlatform().SetWindowsDirty();
        return TPoint(px, py);
      }
    }
    hr = target->Blt(&now.dest, mSurfaces[2], &now.source, DDBLT_WAIT, nullptr);
    if (hr != DD_OK) LogDx(hr, __LINE__);
  }
  mDrawIntoBackBuffer = force;
  mDrawnX = px;
  mDrawnY = py;
  // The surface just filled becomes the current one, matching the drawn position stored above.
  mSaveIndex = 1 - mSaveIndex;
  mBackgroundSaved = canSave;
  mLastDrawTime = GetDisplayPlatform().GetTime();
  return TPoint(px, py);
}

// Puts the saved pixels back at the last drawn position. Having nothing to restore counts as
// success, and so does a blit error other than a lost surface, which is only logged. On success
// mBackgroundSaved stays set; the callers clear it when the saved pixels are no longer wanted.
bool TDXCursor::RestoreBackground(const RECT& clip) {
  if (mWidth == 0 || !mBackgroundSaved) return true;
  IDirectDrawSurface7* target = Target(mDrawIntoBackBuffer);
  if (!target || !mSurfaces[mSaveIndex]) return false;
  TRects old = CursorRects(mDrawnX, mDrawnY, clip);
  if (old.empty) return true;
  HRESULT hr = target->Blt(&old.dest, mSurfaces[mSaveIndex], &old.source, DDBLT_WAIT, nullptr);
  if (hr == DDERR_SURFACELOST) {
    mImageLost = true;
    mBackgroundSaved = false;
    return false;
  }
  if (hr != DD_OK) LogDx(hr, __LINE__);
  return true;
}

void TDXCursor::EraseMouse() {
  TDXMouseLock lock(mContext->GetMouseMutex(), false);
  // The clip has to match the buffer the cursor was drawn into, or the pixels would return at the
  // wrong place.
  RestoreBackground(mDrawIntoBackBuffer ? ScreenClip() : WindowRect());
  mBackgroundSaved = false;
  // Forgetting the position keeps the cursor thread from drawing again until an explicit call
  // arrives.
  if (mPositionKnown) {
    ResetMouse();
    GetDisplayPlatform().SetWindowsDirty();
  }
}

void TDXCursor::ShowMouse(bool show) {
  // Done even when the state does not change, so each call hides the system cursor again.
  ApplySystemCursor(show);
  if (mShown == show) return;
  // This must precede DrawMouse, which returns at once while mShown is false; when hiding, it
  // stops new background draws before the erase.
  mShown = show;
  if (show)
    DrawMouse(-1, -1, true);
  else
    EraseMouse();
}

bool TDXCursor::ApplySystemCursor(bool) {
  // No hardware cursor is ever made here, so the system cursor stays hidden.
  SetCursor(nullptr);
  return true;
}

// Forgets the position, the drawn position and the saved background together. The drawn position
// of -1 also keeps DrawMouse from taking the next draw for a repeat.
void TDXCursor::ResetMouse() {
  TDXMouseLock lock(mContext->GetMouseMutex(), false);
  mX = mY = -1;
  mDrawnX = mDrawnY = -1;
  mPositionKnown = false;
  mBackgroundSaved = false;
  mSaveIndex = 0;
  mContext->GetDisplay().RefreshWindowRect();
}

TPoint TDXCursor::GetMousePosition() {
  TDXMouseLock lock(mContext->GetMouseMutex(), false);
  ReadPosition();
  return TPoint(mX, mY);
}

void TDXCursor::UpdateMouseBounds() {
  TDXMouseLock lock(mContext->GetMouseMutex(), false);
  RECT before = WindowRect();
  mContext->GetDisplay().RefreshWindowRect();
  RECT after = WindowRect();
  if (std::memcmp(&before, &after, sizeof before) != 0) {
    // The saved pixels belong to the window's old place; restoring them after a move or resize
    // would paint stale content.
    mBackgroundSaved = false;
    ReadPosition();
  }
}

// Blends the prepared runs over a locked surface, whose pitch is in bytes. Screen depths other
// than 15, 16, 24 and 32 bits leave the surface as it is.
void TDXCursor::BlendRuns(u8* surface, LONG pitch, const std::vector<TCursorRun>& runs) const {
  const DDPIXELFORMAT& f = mContext->GetDisplayModeDesc()->ddpfPixelFormat;
  const DWORD bits = f.dwRGBBitCount;
  for (const TCursorRun& run : runs) {
    u8* row = surface + size_t(run.y) * pitch;
    for (size_t i = 0; i < run.pixels.size(); ++i) {
      const TCursorPixel& p = run.pixels[i];
      const size_t x = run.x + i;
      if (bits == 15 || bits == 16) {
        u16* px = reinterpret_cast<u16*>(row + x * 2);
        u32 old = *px, out = 0;
        const DWORD masks[3] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask};
        const u16 parts[3] = {p.red, p.green, p.blue};
        // The final mask drops the fraction that the shift leaves below the channel. For a
        // five-bit channel at alpha 128, white over white gives a part of 15 and a background
        // share of 15, so 30 in all.
        for (int c = 0; c < 3; ++c) out |= (((p.inverseAlpha * (old & masks[c])) >> 8) + parts[c]) & masks[c];
        *px = static_cast<u16>(out);
      } else if (bits == 24 || bits == 32) {
        u8* px = row + x * (bits / 8);
        // The bytes lie in the order blue, green, red, and a fourth one is not touched. The parts
        // are unshifted products, so the sum is at most 255 x 255 = 65025 and the result at most
        // 254: it cannot overflow the byte.
        px[0] = static_cast<u8>((px[0] * p.inverseAlpha + p.blue) >> 8);
        px[1] = static_cast<u8>((px[1] * p.inverseAlpha + p.green) >> 8);
        px[2] = static_cast<u8>((px[2] * p.inverseAlpha + p.red) >> 8);
      }
    }
  }
}

// Splits each row into runs of neighbouring visible pixels: if only x = 3, 4, 5 and 9 are visible,
// the row gives two runs, starting at 3 and 9. An empty image gives no runs and succeeds.
bool TDXCursor::BuildRuns(const TTextureRef& image, bool alternate, std::vector<TCursorRun>* runs) {
  runs->clear();
  if (!image) return true;
  TDisplayTextureLink& textures = GetDisplayTextureLink();
  u32* pixels = nullptr;
  i32 pitch = 0;
  if (!textures.Lock(image.get(), &pixels, &pitch)) {
    // Both flags make the next Present try the image and the surfaces again.
    mImageLost = true;
    mSurfacesMissing = true;
    return false;
  }
  const DDPIXELFORMAT& f = mContext->GetDisplayModeDesc()->ddpfPixelFormat;
  const DWORD bits = f.dwRGBBitCount;
  const i32 w = textures.GetWidth(image.get()), h = textures.GetHeight(image.get());
  for (i32 y = 0; y < h; ++y) {
    TCursorRun* run = nullptr;
    for (i32 x = 0; x < w; ++x) {
      u32 argb = pixels[size_t(y) * pitch + x];
      u32 a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
      // An alternate image uses its alpha channel. The normal image ignores alpha: near-pure
      // magenta (red and blue at least 0xF8, green 0) is transparent and everything else is drawn
      // opaque.
      bool visible = alternate ? a != 0 : !(r >= 0xF8 && b >= 0xF8 && g == 0);
      if (!visible) {
        run = nullptr;
        continue;
      }
      if (!alternate) a = 255;
      if (!run) {
        runs->push_back(TCursorRun{static_cast<u16>(x), static_cast<u16>(y), {}});
        // The pointer is good only until the next push_back, which may move the runs; it is
        // replaced on each push and dropped at a gap or a new row.
        run = &runs->back();
      }
      TCursorPixel p{0, 0, 0, static_cast<u16>(255 - a)};
      if (bits == 15 || bits == 16) {
        p.red = PackedPart(r, a, f.dwRBitMask);
        p.green = PackedPart(g, a, f.dwGBitMask);
        p.blue = PackedPart(b, a, f.dwBBitMask);
      } else if (bits == 24 || bits == 32) {
        p.red = static_cast<u16>(r * a);
        p.green = static_cast<u16>(g * a);
        p.blue = static_cast<u16>(b * a);
      }
      run->pixels.push_back(p);
    }
  }
  textures.Unlock(image.get());
  return true;
}

void TDXCursor::ReleaseCursorSurfaces() {
  for (IDirectDrawSurface7*& s : mSurfaces) {
    if (s) s->Release();
    s = nullptr;
  }
}

// Makes all three surfaces in the display's pixel format and the image's size, or keeps none of
// them. mWidth and mHeight have to be set before the call.
bool TDXCursor::CreateCursorSurfaces() {
  ReleaseCursorSurfaces();
  if (mNoCursorSurfaces) {
    mSurfacesMissing = false;
    return true;
  }
  IDirectDraw7* dd = mContext->GetDirectDraw();
  if (!dd) {
    mSurfacesMissing = true;
    return false;
  }
  for (IDirectDrawSurface7*& s : mSurfaces) {
    DDSURFACEDESC2 desc = *mContext->GetDisplayModeDesc();
    desc.dwSize = sizeof desc;
    // The pitch is taken out of the copied mode description because the new surface gets its own.
    desc.dwFlags = (desc.dwFlags & ~DDSD_PITCH) | DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.lPitch = 0;
    desc.lpSurface = nullptr;
    desc.dwWidth = DWORD(mWidth.load());
    desc.dwHeight = DWORD(mHeight.load());
    desc.ddsCaps = DDSCAPS2{DDSCAPS_OFFSCREENPLAIN, 0, 0, 0};
    HRESULT hr = dd->CreateSurface(&desc, &s, nullptr);
    if (hr == DDERR_OUTOFVIDEOMEMORY) {
      // Evicting managed textures may free enough video memory for one retry. If that fails too,
      // the cursor does without surfaces: the call reports success so that frames are still
      // presented, and DrawMouse stops at its surface check.
      if (IDirect3D7* d3d = mContext->GetDirect3D()) d3d->EvictManagedTextures();
      hr = dd->CreateSurface(&desc, &s, nullptr);
      if (hr == DDERR_OUTOFVIDEOMEMORY) {
        s = nullptr;
        ReleaseCursorSurfaces();
        mNoCursorSurfaces = true;
        mSurfacesMissing = false;
        return true;
      }
    }
    if (hr != DD_OK) {
      s = nullptr;
      LogDx(hr, __LINE__);
      ReleaseCursorSurfaces();
      mSurfacesMissing = true;
      return false;
    }
  }
  mSurfacesMissing = false;
  return true;
}

// Replaces the normal or the alternate image. An empty alternate image switches back from the
// alternate cursor.
bool TDXCursor::SetMouseImage(const TTextureRef& image, i32 hotX, i32 hotY, bool alternate) {
  if (!mContext->GetDevice()) return false;
  TDXMouseLock lock(mContext->GetMouseMutex(), false);
  // The old cursor has to go while its size, hot spot and surfaces still match the saved
  // background.
  EraseMouse();
  // The system (hardware) cursor of the embedded mode does not exist on this platform.
  if (alternate && GetSetting("activex", "") == "1") return false;
  bool redraw;
  if (alternate) {
    redraw = mAlternateShown || mImage;
    mAlternateImage = image;
    BuildRuns(image, true, &mAlternateRuns);
  } else {
    redraw = mImage && !mAlternateShown;
    mImage = image;
    BuildRuns(image, false, &mRuns);
  }
  if (image)
    mAlternateShown = mAlternateShown || alternate;
  else if (alternate)
    mAlternateShown = false;
  // A zero size keeps DrawMouse from drawing until the image to be shown has supplied its own
  // size.
  mWidth = 0;
  mHeight = 0;
  if (!mImage) return true;
  if (mAlternateShown == alternate && image) {
    mHotX = hotX;
    mHotY = hotY;
    TDisplayTextureLink& textures = GetDisplayTextureLink();
    mWidth = textures.GetWidth(image.get());
    mHeight = textures.GetHeight(image.get());
    if (!CreateCursorSurfaces()) {
      mImageLost = true;
      mSurfacesMissing = true;
      return false;
    }
    mContext->GetDisplay().RefreshWindowRect();
    if (redraw) {
      // After the reset, the explicit draw below counts as a first draw and makes the position
      // known again.
      ResetMouse();
      ReadPosition();
      DrawMouse(mX, mY, false);
    }
  }
  return true;
}

void TDXCursor::RestoreMouseImage() {
  if (mInRestoreImage) {
    LogPrintf("Second concurrent call to RestoreMouseImage");
    return;
  }
  mInRestoreImage = true;
  // While a movie window is shown the restore is put off. mImageLost is left as it is, so a later
  // Present can try again.
  if (GetDisplayPlatform().IsMovieWindowShown()) {
    mBackgroundSaved = false;
    mInRestoreImage = false;
    return;
  }
  if (mImage && SetMouseImage(mImage, mHotX, mHotY, false)) {
    mImageLost = false;
    if (GetMouseTexture()) SetCursor(nullptr);
  }
  // This has to follow the normal image: while an alternate is shown, the call above leaves the
  // size at 0, and this one sets it from the alternate image.
  if (mAlternateImage && SetMouseImage(mAlternateImage, mHotX, mHotY, true)) {
    mImageLost = false;
    if (GetMouseTexture()) SetCursor(nullptr);
  }
  mInRestoreImage = false;
}

TTextureRef TDXCursor::GetMouseTexture() {
  return (mImage && mWidth >= 1 && mHeight >= 1) ? mImage : TTextureRef();
}

// Restores whatever was lost, draws the cursor into the finished frame and shows it. If the image
// or the surfaces cannot be restored, it returns S_OK without showing the frame.
HRESULT TDXCursor::Present() {
  TDXMouseLock lock(mContext->GetMouseMutex(), false);
  CDisplay& display = mContext->GetDisplay();
  display.RefreshWindowRect();
  if (mImageLost) {
    RestoreMouseImage();
    if (mImageLost) return S_OK;
  }
  if (mSurfacesMissing) {
    CreateCursorSurfaces();
    if (mSurfacesMissing) return S_OK;
  }
  // The saved pixels come from an earlier frame; without this, DrawMouse would paste them into the
  // new one.
  mBackgroundSaved = false;
  DrawMouse(-1, -1, true);
  // The context's switch: the display set-up reads "vsync", TDXDisplayHandler::SetVSync
  // changes it.
  if (IsWindowed() && mContext->WaitsForVerticalBlank()) {
    if (IDirectDraw7* dd = mContext->GetDirectDraw()) dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
  }
  HRESULT hr = display.Present();
  if (IsWindowed()) {
    // In a window the cursor is taken out of the back buffer again after the frame is shown. The
    // flags then describe the copy still visible in the front buffer, so the next unforced draw
    // can erase it with the same saved pixels.
    mDrawIntoBackBuffer = true;
    if (mBackgroundSaved) {
      RemoveCursorFromBackBuffer();
      mBackgroundSaved = true;
      mDrawIntoBackBuffer = false;
    }
  } else {
    mDrawIntoBackBuffer = false;
  }
  return hr;
}

// Works on the buffer that mDrawIntoBackBuffer selects, so the callers set that flag to true
// first.
void TDXCursor::RemoveCursorFromBackBuffer() {
  TDXMouseLock lock(mContext->GetMouseMutex(), false);
  if (mWidth == 0) return;
  RECT clip = ScreenClip();
  if (CursorRects(mDrawnX, mDrawnY, clip).empty) return;
  RestoreBackground(clip);
  mBackgroundSaved = false;
}

bool TDXCursor::PrepareBackBuffer() {
  if (IsWindowed()) return true;
  TDXMouseLock lock(mContext->GetMouseMutex(), false);
  IDirectDrawSurface7* front = mContext->GetFrontBuffer();
  IDirectDrawSurface7* back = mContext->GetBackBuffer();
  if (!front || !back) return false;
  HRESULT hr = back->BltFast(0, 0, front, nullptr, DDBLTFAST_WAIT);
  if (hr != DD_OK) {
    LogDx(hr, __LINE__);
    return false;
  }
  // The copied frame includes the visible cursor, so it is removed from the copy. Both flags are
  // then put back, because the cursor is still on the front buffer and its saved background is
  // still needed there.
  if (mBackgroundSaved) {
    bool saved = mDrawIntoBackBuffer;
    mDrawIntoBackBuffer = true;
    RemoveCursorFromBackBuffer();
    mDrawIntoBackBuffer = saved;
    mBackgroundSaved = true;
  }
  return true;
}

void TDXCursor::OnRelease() {
  TDXMouseLock lock(mContext->GetMouseMutex(), false);
  ReleaseCursorSurfaces();
  mBackgroundSaved = false;
  // With an image set, the next Present builds the surfaces and runs again; without one there is
  // nothing to restore.
  mSurfacesMissing = mImage != nullptr;
  // The next display may have another pixel format: the runs are built again.
  mImageLost = mImage != nullptr;
  mX = mY = -1;
  mDrawnX = mDrawnY = -1;
  mPositionKnown = false;
}
