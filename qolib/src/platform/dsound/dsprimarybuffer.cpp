/*
 * Answers buffer calls on behalf of the output, mostly by asking the device: the format and
 * cooperative level are read from it, and SetFormat and SetVolume are passed on to it. Only the
 * reference count, flags, volume and playing flag live here. The device is held by plain pointer
 * without a reference, so it must outlive this object.
 */
#include "platform/dsound/dsprimarybuffer.h"

#include <mutex>

#include "platform/dsound/dsdevice.h"

TDsPrimaryBuffer::TDsPrimaryBuffer(TDsDevice* device, DWORD flags)
    : mDevice(device), mFlags(flags) {}

TDsPrimaryBuffer::~TDsPrimaryBuffer() = default;

ULONG TDsPrimaryBuffer::AddRef() { return ++mRefs; }

ULONG TDsPrimaryBuffer::Release() {
  // The loop stops at zero, so a surplus Release answers 0 instead of wrapping the unsigned count.
  // Reaching zero deletes nothing.
  ULONG refs = mRefs.load();
  while (refs > 0 && !mRefs.compare_exchange_weak(refs, refs - 1)) {
  }
  return refs > 0 ? refs - 1 : 0;
}

HRESULT TDsPrimaryBuffer::QueryInterface(const DSIID& iid, void** object) {
  if (!object) return DSERR_INVALIDPARAM;
  *object = nullptr;
  // Notifications are refused here, whatever flags the buffer was made with.
  if (iid.mId != IID_IDirectSoundBuffer.mId) return DSERR_NOINTERFACE;
  AddRef();
  *object = static_cast<IDirectSoundBuffer*>(this);
  return DS_OK;
}

HRESULT TDsPrimaryBuffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) {
  if (playCursor) *playCursor = 0;
  if (writeCursor) *writeCursor = 0;
  return DS_OK;
}

HRESULT TDsPrimaryBuffer::GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated,
                                    DWORD* sizeWritten) {
  // Nothing is cached, so a format change on the device shows at once.
  return QoDsCopyFormat(mDevice->Format(), format, sizeAllocated, sizeWritten);
}

HRESULT TDsPrimaryBuffer::GetVolume(LONG* volume) {
  if (!volume) return DSERR_INVALIDPARAM;
  if (!(mFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  *volume = mVolume;
  return DS_OK;
}

HRESULT TDsPrimaryBuffer::GetStatus(DWORD* status) {
  if (!status) return DSERR_INVALIDPARAM;
  // AnyPlaying expects the caller to hold this lock.
  std::lock_guard<std::mutex> hold(mDevice->Mutex());
  // The output runs while anything plays into it.
  *status = mPlaying || mDevice->AnyPlaying() ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
  return DS_OK;
}

HRESULT TDsPrimaryBuffer::Lock(DWORD, DWORD, void** ptr1, DWORD* bytes1, void** ptr2,
                               DWORD* bytes2, DWORD) {
  // Both regions are cleared first, so a caller that ignores the error finds no stale pointer or
  // size.
  if (ptr1) *ptr1 = nullptr;
  if (bytes1) *bytes1 = 0;
  if (ptr2) *ptr2 = nullptr;
  if (bytes2) *bytes2 = 0;
  // Writing the output directly is not offered.
  return mDevice->CooperativeLevel() == DSSCL_WRITEPRIMARY ? DSERR_UNSUPPORTED
                                                           : DSERR_PRIOLEVELNEEDED;
}

HRESULT TDsPrimaryBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
  // Looping is mandatory, as the output has no end to stop at.
  if (reserved != 0 || priority != 0 || !(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
  mPlaying = true;
  return DS_OK;
}

HRESULT TDsPrimaryBuffer::SetCurrentPosition(DWORD) { return DSERR_INVALIDCALL; }

HRESULT TDsPrimaryBuffer::SetFormat(const WAVEFORMATEX* format) {
  if (!format) return DSERR_INVALIDPARAM;
  return mDevice->SetPrimaryFormat(*format);
}

HRESULT TDsPrimaryBuffer::SetVolume(LONG volume) {
  if (!(mFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  // Kept in hundredths of a decibel for GetVolume; the device receives the converted gain factor.
  mVolume = volume;
  mDevice->SetMasterGain(QoDsGainOf(volume));
  return DS_OK;
}

HRESULT TDsPrimaryBuffer::Stop() {
  mPlaying = false;
  return DS_OK;
}

HRESULT TDsPrimaryBuffer::Unlock(void*, DWORD, void*, DWORD) { return DSERR_INVALIDCALL; }

HRESULT TDsPrimaryBuffer::Restore() { return DS_OK; }
