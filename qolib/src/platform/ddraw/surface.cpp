// Surfaces in memory: locks, blits, flips, colour keys, palettes, device contexts, loss.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/ddraw/backend.h"
#include "platform/ddraw/ddinternal.h"

namespace {

// Implements surfaces whose pixels live in an ordinary memory buffer and serves the drawing calls
// on them. Blits check for loss, busy state and bad rectangles, then pass the work to QoCopyRect,
// which goes through 32-bit ARGB when the two formats differ. On a primary surface, finished
// blits, flips, palette changes and the end of a lock or device context reach the window through
// Presented. A lock count and a device context flag guard the buffer, so blits and flips are
// refused while either is in use. Attached surfaces, clipper and palette are held by reference
// until replaced, detached or destroyed.
bool Inside(const RECT& r, DWORD width, DWORD height) {
  // Right and bottom are exclusive, so a rectangle may end exactly at width or height. Empty and
  // inverted rectangles fail here too, which spares callers a separate test.
  return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top &&
         r.right <= LONG(width) && r.bottom <= LONG(height);
}

RECT Whole(const TQoSurface* s) { return RECT{0, 0, LONG(s->Width()), LONG(s->Height())}; }

}  // namespace

// Scales by picking the nearest source pixel, with no blending. The rectangles must already lie
// inside their surfaces, because only empty ones are caught here. The key is compared with raw
// source pixels, before any conversion.
void QoCopyRect(TQoSurface* dst, const RECT& d, const TQoSurface* src, const RECT& s,
                const DDCOLORKEY* key) {
  const int dw = d.right - d.left, dh = d.bottom - d.top;
  const int sw = s.right - s.left, sh = s.bottom - s.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const bool same = src == dst;
  // Overlapping copies within one surface read from a snapshot of the source rectangle.
  std::vector<uint8_t> snapshot;
  const uint32_t sbytes = src->PixelBytes();
  const uint8_t* sbase = src->Pixels() + size_t(s.top) * src->Pitch() + size_t(s.left) * sbytes;
  LONG spitch = src->Pitch();
  if (same) {
    // The snapshot rows are packed without padding, so the pitch must change together with the
    // base pointer below.
    size_t rowBytes = size_t(sw) * sbytes;
    snapshot.resize(rowBytes * size_t(sh));
    for (int y = 0; y < sh; ++y) std::memcpy(&snapshot[size_t(y) * rowBytes], sbase + size_t(y) * spitch, rowBytes);
    sbase = snapshot.data();
    spitch = LONG(rowBytes);
  }
  // Indices copy unchanged between indexed surfaces, as a blit does; into or out of
  // indices the colours go through the palettes.
  const bool samePalette = !src->Indexed() || src->Indexed() == dst->Indexed();
  // Raw values can be copied if the descriptors are identical, or if pixel size and known kind
  // agree. Two unknown kinds are not taken as equal unless their descriptors match byte for byte.
  const bool sameFormat = samePalette &&
                          (std::memcmp(&dst->Format(), &src->Format(), sizeof(DDPIXELFORMAT)) == 0 ||
                           (dst->PixelBytes() == sbytes && QoPixelKindOf(dst->Format()) == QoPixelKindOf(src->Format()) &&
                            QoPixelKindOf(src->Format()) != TQoPixelKind::kUnknown));
  const uint32_t bytes = dst->PixelBytes();
  for (int y = 0; y < dh; ++y) {
    // Samples at the centre of each destination row. Shrinking 4 rows to 2 reads rows 1 and 3;
    // growing 2 rows to 4 reads 0, 0, 1, 1. With equal heights the result is y itself.
    int sy = int((int64_t(2 * y + 1) * sh) / (2 * dh));
    const uint8_t* srow = sbase + size_t(sy) * spitch;
    uint8_t* drow = dst->Pixels() + size_t(d.top + y) * dst->Pitch() + size_t(d.left) * bytes;
    // A whole row can move at once only if no pixel needs converting, skipping or horizontal
    // scaling. Vertical scaling is still fine, since the source row is already chosen.
    if (sameFormat && !key && dw == sw) {
      std::memmove(drow, srow, size_t(dw) * bytes);
      continue;
    }
    for (int x = 0; x < dw; ++x) {
      int sx = dw == sw ? x : int((int64_t(2 * x + 1) * sw) / (2 * dw));
      uint32_t pixel = src->ReadPixel(srow + size_t(sx) * sbytes);
      // Both ends of the key range are inclusive. A matching pixel leaves the destination as it
      // was.
      if (key && pixel >= key->dwColorSpaceLowValue && pixel <= key->dwColorSpaceHighValue) continue;
      dst->WritePixel(drow + size_t(x) * bytes, sameFormat ? pixel : dst->FromArgb(src->ToArgb(pixel)));
    }
  }
}

TQoSurface::TQoSurface(TQoDirectDraw* owner, DWORD width, DWORD height, const DDPIXELFORMAT& format,
                       const DDSCAPS2& caps, bool videoMemory, uint8_t* pixels, LONG pitch)
    : mOwner(owner), mWidth(width), mHeight(height), mFormat(format), mLayout(format),
      mIndexed((format.dwFlags & DDPF_PALETTEINDEXED8) != 0),
      mPixelBytes(QoSurfaceBytesPerPixel(format, (caps.dwCaps & DDSCAPS_ZBUFFER) != 0)), mCaps(caps),
      mVideoMemory(videoMemory) {
  // A supplied buffer is used with the pitch given and is not added to the pixel byte count.
  if (pixels) {
    mPitch = pitch;
    mPixels.reset(pixels);
  } else {
    // Rounds the row size up to a multiple of 8. A row of 10 two-byte pixels takes 20 bytes and
    // gets a pitch of 24.
    mPitch = LONG((size_t(width) * mPixelBytes + 7) & ~size_t(7));
    // The memory starts zeroed. Asking for at least one byte means a null result can be read as
    // failure even for an empty surface.
    mPixels.reset(static_cast<uint8_t*>(std::calloc(std::max<size_t>(Bytes(), 1), 1)));
    if (!mPixels) throw std::bad_alloc();
    QoCountSurfacePixelBytes(Bytes());
  }
  // The owner reference and the list entry come after the allocation that can throw, because a
  // constructor that throws never gets its destructor run to undo them.
  mOwner->AddRef();
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  QoDDraw().surfaces.push_back(this);
}

TQoSurface::~TQoSurface() {
  for (TQoSurface* s : mAttached) s->Release();
  if (mClipper) mClipper->Release();
  if (mPalette) mPalette->Release();
  {
    // The list is shared, so the entry is removed under the same mutex that guarded its insertion.
    std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
    auto& all = QoDDraw().surfaces;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
  }
  // The owner must get its video memory back before the reference is dropped, since that Release
  // may be the one that ends the owner.
  if (mVideoMemory) mOwner->FreeVideoMemory(Bytes());
  mOwner->Release();
}

ULONG TQoSurface::AddRef() { return ++mRefs; }
ULONG TQoSurface::Release() {
  // The count is kept in a local because the members are gone after delete.
  ULONG left = --mRefs;
  if (left == 0) delete this;
  return left;
}

HRESULT TQoSurface::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!(iid == IID_IDirectDrawSurface7)) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IDirectDrawSurface7*>(this);
  return S_OK;
}

// The pointer is borrowed: no reference is added for the caller.
TQoSurface* TQoSurface::AttachedZBuffer() const {
  for (TQoSurface* s : mAttached)
    if (s->mCaps.dwCaps & DDSCAPS_ZBUFFER) return s;
  return nullptr;
}

// Accepts only a depth buffer, and only one at a time. It may be larger than this surface but not
// smaller in either direction. The reference taken here is dropped by DeleteAttachedSurface or the
// destructor.
HRESULT TQoSurface::AddAttachedSurface(IDirectDrawSurface7* surface) {
  if (!surface) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kAddAttachedSurface)) return hr;
  TQoSurface* s = From(surface);
  if (!(s->mCaps.dwCaps & DDSCAPS_ZBUFFER) || s == this) return DDERR_CANNOTATTACHSURFACE;
  if (AttachedZBuffer()) return DDERR_SURFACEALREADYATTACHED;
  if (s->mWidth < mWidth || s->mHeight < mHeight) return DDERR_CANNOTATTACHSURFACE;
  s->AddRef();
  mAttached.push_back(s);
  return DD_OK;
}

HRESULT TQoSurface::DeleteAttachedSurface(DWORD, IDirectDrawSurface7* surface) {
  QoDrawDeferred();
  // A null surface detaches everything, back buffers included, after which Flip reports the
  // surface as not flippable.
  if (!surface) {
    for (TQoSurface* s : mAttached) s->Release();
    mAttached.clear();
    return DD_OK;
  }
  auto it = std::find(mAttached.begin(), mAttached.end(), From(surface));
  if (it == mAttached.end()) return DDERR_SURFACENOTATTACHED;
  // The pointer is saved first because erase invalidates the iterator, and the entry leaves the
  // list before Release can destroy the surface.
  TQoSurface* s = *it;
  mAttached.erase(it);
  s->Release();
  return DD_OK;
}

HRESULT TQoSurface::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) {
  if (!caps || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kGetAttachedSurface)) return hr;
  for (TQoSurface* s : mAttached) {
    // All requested bits must be present, while extra bits on the attached surface do not matter.
    // A request with no bits set therefore matches the first attached surface.
    if ((s->mCaps.dwCaps & caps->dwCaps) == caps->dwCaps) {
      s->AddRef();
      *out = s;
      return DD_OK;
    }
  }
  return DDERR_NOTFOUND;
}

// A primary surface with a clipper only draws inside its window's client rectangle.
HRESULT TQoSurface::ClipToWindow(RECT* dest, RECT* source) const {
  // Starts from the whole surface, which stays the limit if there is no window or its client
  // rectangle cannot be read.
  RECT clip = Whole(this);
  if (mClipper && mClipper->Window()) {
    RECT w;
    if (QoWindowBackend()->GetClientRect(mClipper->Window(), &w)) {
      clip.left = std::max(clip.left, w.left);
      clip.top = std::max(clip.top, w.top);
      clip.right = std::min(clip.right, w.right);
      clip.bottom = std::min(clip.bottom, w.bottom);
    }
  }
  // The original sizes are needed for the scale below. The destination must not be empty when a
  // source is given, because dw and dh are divisors; Blt checks this before calling.
  int dw = dest->right - dest->left, dh = dest->bottom - dest->top;
  int sw = source ? source->right - source->left : dw, sh = source ? source->bottom - source->top : dh;
  RECT d = *dest;
  d.left = std::max(d.left, clip.left);
  d.top = std::max(d.top, clip.top);
  d.right = std::min(d.right, clip.right);
  d.bottom = std::min(d.bottom, clip.bottom);
  if (d.right <= d.left || d.bottom <= d.top) return S_FALSE;  // nothing visible
  if (source) {
    RECT s = *source;
    // Trims the source in proportion to what the destination lost. If a destination 100 wide loses
    // 20 on the left and the source is 50 wide, the source loses 20 * 50 / 100 = 10. The products
    // are 64-bit so large rectangles do not overflow.
    s.left = source->left + LONG(int64_t(d.left - dest->left) * sw / dw);
    s.top = source->top + LONG(int64_t(d.top - dest->top) * sh / dh);
    s.right = source->right - LONG(int64_t(dest->right - d.right) * sw / dw);
    s.bottom = source->bottom - LONG(int64_t(dest->bottom - d.bottom) * sh / dh);
    if (s.right <= s.left || s.bottom <= s.top) return S_FALSE;
    *source = s;
  }
  *dest = d;
  return S_OK;
}

HRESULT TQoSurface::Blt(RECT* dest, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) {
  QoDrawDeferred();  // they read or change pixels a held-back draw may reach
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kBlt)) return hr;
  if (mLost) return DDERR_SURFACELOST;
  // Refused while a lock or device context is out, since its holder may be using the same pixels.
  if (mLocks > 0 || mDCOut) return DDERR_SURFACEBUSY;
  RECT d = dest ? *dest : Whole(this);
  // Tested before clipping, because ClipToWindow divides by the destination size.
  if (d.right <= d.left || d.bottom <= d.top) return DDERR_INVALIDRECT;
  if (flags & DDBLT_COLORFILL) {
    if (!fx) return DDERR_INVALIDPARAMS;
    // With a clipper the rectangle may reach past the surface and is cut down, and a fill that is
    // entirely hidden still succeeds. Without one, any part outside is an error.
    if (mClipper) {
      if (ClipToWindow(&d, nullptr) != S_OK) return DD_OK;
    } else if (!Inside(d, mWidth, mHeight)) {
      return DDERR_INVALIDRECT;
    }
    // The fill colour is a raw pixel value in this surface's format, cut to the pixel size:
    // 0x12345678 on a two-byte surface stores 0x5678.
    const uint32_t bytes = mPixelBytes;
    for (LONG y = d.top; y < d.bottom; ++y) {
      uint8_t* row = mPixels.get() + size_t(y) * mPitch + size_t(d.left) * bytes;
      if (bytes == 1) {
        std::memset(row, int(fx->dwFillColor & 0xFF), size_t(d.right - d.left));
      } else if (bytes == 4) {
        uint32_t* p = reinterpret_cast<uint32_t*>(row);
        std::fill(p, p + (d.right - d.left), fx->dwFillColor);
      } else {
        for (LONG x = d.left; x < d.right; ++x, row += bytes) {
          if (bytes == 2) {
            uint16_t v = uint16_t(fx->dwFillColor);
            std::memcpy(row, &v, 2);
          } else {
            mLayout.Write(row, fx->dwFillColor);
          }
        }
      }
    }
    if (IsPrimary()) Presented(d);
    return DD_OK;
  }
  if (!source) return DDERR_INVALIDPARAMS;
  TQoSurface* src = From(source);
  if (src->mLost) return DDERR_SURFACELOST;
  // A surface copied onto itself has already passed the busy test above.
  if (src != this && (src->mLocks > 0 || src->mDCOut)) return DDERR_SURFACEBUSY;
  RECT s = sourceRect ? *sourceRect : Whole(src);
  if (!Inside(s, src->mWidth, src->mHeight)) return DDERR_INVALIDRECT;
  // Depth values and colours do not mix: both surfaces must be depth buffers, or neither.
  if ((mCaps.dwCaps & DDSCAPS_ZBUFFER) != (src->mCaps.dwCaps & DDSCAPS_ZBUFFER)) return DDERR_INVALIDPARAMS;
  if (mClipper) {
    // The source is passed along so that it shrinks with the destination and the visible part
    // keeps its scale.
    if (ClipToWindow(&d, &s) != S_OK) return DD_OK;
  } else if (!Inside(d, mWidth, mHeight)) {
    return DDERR_INVALIDRECT;
  }
  const DDCOLORKEY* key = nullptr;
  // The override key comes from fx and wins over the source's own. With DDBLT_KEYSRC and no key
  // stored on the source, the copy is simply opaque.
  if (flags & DDBLT_KEYSRCOVERRIDE) {
    if (!fx) return DDERR_INVALIDPARAMS;
    key = &fx->ddckSrcColorkey;
  } else if ((flags & DDBLT_KEYSRC) && src->mHasSourceKey) {
    key = &src->mSourceKey;
  }
  QoCopyRect(this, d, src, s, key);
  if (IsPrimary()) Presented(d);
  return DD_OK;
}

HRESULT TQoSurface::BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags) {
  QoDrawDeferred();  // they read or change pixels a held-back draw may reach
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kBltFast)) return hr;
  if (!source) return DDERR_INVALIDPARAMS;
  TQoSurface* src = From(source);
  if (mLost || src->mLost) return DDERR_SURFACELOST;
  if (mLocks > 0 || mDCOut || (src != this && (src->mLocks > 0 || src->mDCOut))) return DDERR_SURFACEBUSY;
  if (mClipper) return DDERR_UNSUPPORTED;  // BltFast never clips
  RECT s = sourceRect ? *sourceRect : Whole(src);
  if (!Inside(s, src->mWidth, src->mHeight)) return DDERR_INVALIDRECT;
  // Bounds x and y while they are still unsigned, so the casts to LONG below cannot turn negative
  // and the sums stay small. A value equal to the width passes here but fails the next Inside
  // test.
  if (x > mWidth || y > mHeight) return DDERR_INVALIDRECT;
  // The destination takes the source's size, so this call never scales.
  RECT d{LONG(x), LONG(y), LONG(x) + (s.right - s.left), LONG(y) + (s.bottom - s.top)};
  if (!Inside(d, mWidth, mHeight)) return DDERR_INVALIDRECT;
  const DDCOLORKEY* key = (flags & DDBLTFAST_SRCCOLORKEY) && src->mHasSourceKey ? &src->mSourceKey : nullptr;
  QoCopyRect(this, d, src, s, key);
  if (IsPrimary()) Presented(d);
  return DD_OK;
}

HRESULT TQoSurface::Flip(IDirectDrawSurface7*, DWORD) {
  QoDrawDeferred();  // they read or change pixels a held-back draw may reach
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kFlip)) return hr;
  if (!(mCaps.dwCaps & DDSCAPS_FLIP) || !IsPrimary() || mAttached.empty()) return DDERR_NOTFLIPPABLE;
  TQoSurface* back = nullptr;
  // If several back buffers are attached, the last one in the list is used.
  for (TQoSurface* s : mAttached)
    if (s->mCaps.dwCaps & DDSCAPS_BACKBUFFER) back = s;
  if (!back) return DDERR_NOTFLIPPABLE;
  if (mLost || back->mLost) return DDERR_SURFACELOST;
  if (mLocks > 0 || back->mLocks > 0 || mDCOut || back->mDCOut) return DDERR_SURFACEBUSY;
  // Only the buffers change hands, so nothing is copied and the back surface now holds what was on
  // screen. Pitch and format stay with each surface, so the two must share the same layout.
  std::swap(mPixels, back->mPixels);
  Presented(Whole(this));
  return DD_OK;
}

void TQoSurface::Presented(const RECT& rect) {
  if (mIndexed) return PresentIndexed(rect);
  QoWindowBackend()->Present(mPixels.get(), mPitch, mFormat, mWidth, mHeight, rect);
}

void TQoSurface::PresentIndexed(const RECT& rect) {
  // The whole surface is converted, even for a small rectangle, because the backend receives a
  // full image plus the part to show. The converted copy lives only until this method returns.
  std::vector<uint32_t> screen(size_t(mWidth) * mHeight);
  for (DWORD y = 0; y < mHeight; ++y) {
    const uint8_t* row = mPixels.get() + size_t(y) * mPitch;
    for (DWORD x = 0; x < mWidth; ++x) screen[size_t(y) * mWidth + x] = ToArgb(row[x]);
  }
  QoWindowBackend()->Present(screen.data(), LONG(mWidth * 4), QoMakePixelFormat(TQoPixelKind::kX8R8G8B8), mWidth,
                             mHeight, rect);
}

uint32_t TQoSurface::ToArgb(uint32_t pixel) const {
  if (!mIndexed) return mLayout.Unpack(pixel);
  const uint8_t index = uint8_t(pixel);
  // Without a palette the index serves as a grey level: 0x40 becomes 0xFF404040.
  return mPalette ? mPalette->Argb(index) : 0xFF000000u | (uint32_t(index) * 0x010101u);
}

uint32_t TQoSurface::FromArgb(uint32_t argb) const {
  if (!mIndexed) return mLayout.Pack(argb);
  if (mPalette) return QoNearestColour(mPalette->Table(), 256, argb);
  const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  // The weights add up to 256, so the result stays within 0 to 255 and a grey maps back to its own
  // index. Pure red gives 255 * 77 / 256 = 76. Alpha is dropped.
  return (r * 77 + g * 150 + b * 29) >> 8;  // the nearest grey
}

HRESULT TQoSurface::GetPalette(IDirectDrawPalette** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = mPalette;
  if (!mPalette) return DDERR_NOPALETTEATTACHED;
  mPalette->AddRef();
  return DD_OK;
}

HRESULT TQoSurface::SetPalette(IDirectDrawPalette* palette) {
  QoDrawDeferred();  // they read or change pixels a held-back draw may reach
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kSetPalette)) return hr;
  if (mLost) return DDERR_SURFACELOST;
  if (!mIndexed && palette) return DDERR_INVALIDPIXELFORMAT;
  // The new palette is referenced before the old one is released, so setting the same palette
  // again cannot destroy it midway. Null detaches, and indices then read as greys.
  if (palette) palette->AddRef();
  if (mPalette) mPalette->Release();
  mPalette = TQoPalette::From(palette);
  if (IsPrimary()) Presented(Whole(this));  // the screen shows the new colours at once
  return DD_OK;
}

HRESULT TQoSurface::GetCaps(DDSCAPS2* caps) {
  if (!caps) return DDERR_INVALIDPARAMS;
  *caps = mCaps;
  return DD_OK;
}

HRESULT TQoSurface::GetClipper(IDirectDrawClipper** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = mClipper;
  if (!mClipper) return DDERR_NOCLIPPERATTACHED;
  mClipper->AddRef();
  return DD_OK;
}

HRESULT TQoSurface::SetClipper(IDirectDrawClipper* clipper) {
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kSetClipper)) return hr;
  // Same order as in SetPalette, for the same reason. Null removes the clipper, which also makes
  // BltFast usable again.
  if (clipper) clipper->AddRef();
  if (mClipper) mClipper->Release();
  mClipper = static_cast<TQoClipper*>(clipper);
  return DD_OK;
}

HRESULT TQoSurface::GetColorKey(DWORD flags, DDCOLORKEY* key) {
  if (!key || flags != DDCKEY_SRCBLT) return DDERR_INVALIDPARAMS;
  if (!mHasSourceKey) return DDERR_NOTFOUND;
  *key = mSourceKey;
  return DD_OK;
}

HRESULT TQoSurface::SetColorKey(DWORD flags, DDCOLORKEY* key) {
  if (flags != DDCKEY_SRCBLT) return DDERR_INVALIDPARAMS;
  // A null key switches keying off. The old range stays in mSourceKey but is not consulted while
  // the flag is false.
  mHasSourceKey = key != nullptr;
  if (key) mSourceKey = *key;
  return DD_OK;
}

HRESULT TQoSurface::GetDC(HDC* dc) {
  QoDrawDeferred();  // they read or change pixels a held-back draw may reach
  if (!dc) return DDERR_INVALIDPARAMS;
  *dc = nullptr;
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kGetDC)) return hr;
  if (mLost) return DDERR_SURFACELOST;
  // One device context at a time, and not together with a lock.
  if (mDCOut || mLocks > 0) return DDERR_SURFACEBUSY;
  if (mCaps.dwCaps & DDSCAPS_ZBUFFER) return DDERR_CANTCREATEDC;
  *dc = QoNewSurfaceDC(this);
  mDCOut = true;
  return DD_OK;
}

HRESULT TQoSurface::ReleaseDC(HDC dc) {
  // A handle that QoDeleteSurfaceDC rejects leaves mDCOut set, so the surface stays busy until the
  // right one is released.
  if (!mDCOut || !QoDeleteSurfaceDC(dc, this)) return DDERR_NODC;
  mDCOut = false;
  if (IsPrimary()) Presented(Whole(this));
  return DD_OK;
}

// Flip finishes its swap before returning, so there is no pending state to report here.
HRESULT TQoSurface::GetFlipStatus(DWORD) { return QoDDrawFault(TQoDDrawCall::kGetFlipStatus); }

HRESULT TQoSurface::GetPixelFormat(DDPIXELFORMAT* format) {
  if (!format) return DDERR_INVALIDPARAMS;
  *format = mFormat;
  return DD_OK;
}

HRESULT TQoSurface::GetSurfaceDesc(DDSURFACEDESC2* desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  // Clears the caller's whole structure, so fields not named in dwFlags read as zero. Lock builds
  // on this result.
  std::memset(desc, 0, sizeof *desc);
  desc->dwSize = sizeof *desc;
  desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc->dwWidth = mWidth;
  desc->dwHeight = mHeight;
  desc->lPitch = mPitch;
  desc->ddpfPixelFormat = mFormat;
  desc->ddsCaps = mCaps;
  if (mMipLevels > 1) {
    desc->dwFlags |= DDSD_MIPMAPCOUNT;
    desc->dwMipMapCount = mMipLevels;
  }
  if (mHasSourceKey) {
    desc->dwFlags |= DDSD_CKSRCBLT;
    desc->ddckCKSrcBlt = mSourceKey;
  }
  return DD_OK;
}

HRESULT TQoSurface::IsLost() { return mLost ? DDERR_SURFACELOST : DD_OK; }

HRESULT TQoSurface::Restore() {
  QoDrawDeferred();  // they read or change pixels a held-back draw may reach
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kRestore)) return hr;
  // A surface that is not lost returns here without visiting its attached surfaces.
  if (!mLost) return DD_OK;
  TQoDirectDraw* dd = mOwner;
  // A surface made for another display mode cannot come back.
  if (IsPrimary() && (dd->ModeWidth() != mWidth || dd->ModeHeight() != mHeight)) return DDERR_WRONGMODE;
  std::memset(mPixels.get(), 0, Bytes());  // the content is gone
  mLost = false;
  // Attached surfaces are restored along with this one, but their results do not affect the return
  // value.
  for (TQoSurface* s : mAttached) s->Restore();
  return DD_OK;
}

HRESULT TQoSurface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) {
  QoDrawDeferred();  // they read or change pixels a held-back draw may reach
  if (!desc) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kLock)) return hr;
  if (mLost) return DDERR_SURFACELOST;
  if (mDCOut) return DDERR_SURFACEBUSY;
  RECT r = rect ? *rect : Whole(this);
  if (!Inside(r, mWidth, mHeight)) return DDERR_INVALIDRECT;
  GetSurfaceDesc(desc);
  desc->dwFlags |= DDSD_LPSURFACE;
  // Points at the rectangle's top left pixel, while lPitch remains that of the full surface. With
  // pitch 640 and two-byte pixels, left 10 and top 2 give an offset of 2 * 640 + 20 = 1300.
  desc->lpSurface = mPixels.get() + size_t(r.top) * mPitch + size_t(r.left) * mPixelBytes;
  // Locks are counted, so several may be held at once and each needs its own Unlock.
  ++mLocks;
  return DD_OK;
}

HRESULT TQoSurface::SetSurfaceDesc(DDSURFACEDESC2* desc, DWORD) {
  QoDrawDeferred();  // a held-back draw may still reach the old pixels
  if (!desc || !(desc->dwFlags & DDSD_LPSURFACE) || !desc->lpSurface) return DDERR_INVALIDPARAMS;
  // Only the memory changes here: the size, pitch and format given must be the surface's.
  if (((desc->dwFlags & DDSD_WIDTH) && desc->dwWidth != mWidth) ||
      ((desc->dwFlags & DDSD_HEIGHT) && desc->dwHeight != mHeight) ||
      ((desc->dwFlags & DDSD_PITCH) && desc->lPitch != mPitch) ||
      ((desc->dwFlags & DDSD_PIXELFORMAT) && QoPixelKindOf(desc->ddpfPixelFormat) != QoPixelKindOf(mFormat)))
    return DDERR_INVALIDPARAMS;
  // Only a plain surface in system memory qualifies, with nothing attached and no further mip
  // levels.
  if (mVideoMemory || IsPrimary() || !mAttached.empty() || mMipLevels > 1) return DDERR_INVALIDCAPS;
  // An address handed out by Lock, or an open device context, would otherwise still refer to the
  // buffer being replaced.
  if (mLocks || mDCOut) return DDERR_SURFACEBUSY;
  mPixels.reset(static_cast<uint8_t*>(desc->lpSurface));
  return DD_OK;
}

HRESULT TQoSurface::Unlock(RECT*) {
  if (HRESULT hr = QoDDrawFault(TQoDDrawCall::kUnlock)) return hr;
  if (mLocks == 0) return DDERR_NOTLOCKED;
  --mLocks;
  // The window is updated once, when the last lock ends, and in full because the locked rectangles
  // are not remembered.
  if (mLocks == 0 && IsPrimary()) Presented(Whole(this));
  return DD_OK;
}
