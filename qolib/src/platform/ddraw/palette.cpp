// 8-bit palettes: 256 colours that indexed surfaces are shown through.
#include <mutex>

#include "platform/ddraw/ddinternal.h"

namespace {

uint32_t ToArgb(const PALETTEENTRY& e) {
  return 0xFF000000u | (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
}

}  // namespace

// Reads all 256 entries, so the caller's array must be that long.
TQoPalette::TQoPalette(DWORD caps, const PALETTEENTRY* entries) : mCaps(caps) {
  for (int i = 0; i < 256; ++i) mArgb[i] = ToArgb(entries[i]);
}

ULONG TQoPalette::AddRef() { return ++mRefs; }
ULONG TQoPalette::Release() {
  // The count is kept in a local because the object may be gone by the return.
  ULONG left = --mRefs;
  if (left == 0) delete this;
  return left;
}

HRESULT TQoPalette::QueryInterface(REFIID, void** out) {
  if (out) *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT TQoPalette::GetCaps(DWORD* caps) {
  if (!caps) return DDERR_INVALIDPARAMS;
  *caps = mCaps;
  return DD_OK;
}

HRESULT TQoPalette::GetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY* out) {
  // Testing start first keeps 256 - start from wrapping: start 250 allows a count of 6 but not 7,
  // and start 256 allows only 0.
  if (!out || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
  for (DWORD i = 0; i < count; ++i) {
    const uint32_t c = mArgb[start + i];
    // The flags byte comes back as 0, since ToArgb drops it when entries are stored.
    out[i] = PALETTEENTRY{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0};
  }
  return DD_OK;
}

HRESULT TQoPalette::SetEntries(DWORD, DWORD start, DWORD count, const PALETTEENTRY* entries) {
  if (!entries || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
  QoDrawDeferred();  // a held-back draw may read a texture by these entries
  for (DWORD i = 0; i < count; ++i) mArgb[start + i] = ToArgb(entries[i]);
  // Visible surfaces holding the palette change colour at once.
  std::lock_guard<std::recursive_mutex> lock(QoDDraw().mutex);
  for (TQoSurface* s : QoDDraw().surfaces) {
    IDirectDrawPalette* held = nullptr;
    if (!s->IsPrimary() || s->GetPalette(&held) != DD_OK) continue;
    // The whole surface is presented again, because any pixel may use a changed index.
    if (held == this) s->Presented(RECT{0, 0, LONG(s->Width()), LONG(s->Height())});
    // Gives back the reference obtained through GetPalette, whether or not it was this palette.
    held->Release();
  }
  return DD_OK;
}
