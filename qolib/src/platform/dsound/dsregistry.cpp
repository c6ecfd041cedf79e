/*
 * Keeps the process-wide list of devices, oldest first, and the chosen backend name, both under
 * one mutex. DirectSoundCreate picks a backend, wraps it in a device and lists it; the test hooks
 * then reach the devices through that list. The mutex is not recursive, so code run while it is
 * held, such as a ForEachDevice callback, must not call a function here that locks it.
 */
#include "platform/dsound/dsregistry.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dsound/dsbuffer.h"
#include "platform/dsound/dsdevice.h"
#include "platform/dsound/dsfaults.h"
#include "platform/dsound/null/dsnullbackend.h"

namespace {

std::mutex gRegistryMutex;
std::vector<TDsDevice*> gDevices;
std::string gBackendName;  // empty: from the environment

std::string DefaultBackend() {
  const char* env = std::getenv("QO_DSOUND_BACKEND");
  // A variable that is set but empty counts as unset.
  return env && *env ? env : "sdl";
}

// Runs `f` on every open device while the registry is held, so none closes meanwhile.
template <typename F>
void ForEachDevice(F f) {
  std::lock_guard<std::mutex> hold(gRegistryMutex);
  for (TDsDevice* d : gDevices) f(d);
}

}  // namespace

void QoDsRegisterDevice(TDsDevice* device) {
  std::lock_guard<std::mutex> hold(gRegistryMutex);
  gDevices.push_back(device);
}

void QoDsUnregisterDevice(TDsDevice* device) {
  std::lock_guard<std::mutex> hold(gRegistryMutex);
  std::erase(gDevices, device);
}

HRESULT DirectSoundCreate(const void* device, LPDIRECTSOUND* directSound, void* outer) {
  if (!directSound) return DSERR_INVALIDPARAM;
  *directSound = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  if (device) return DSERR_NODRIVER;  // only the default device exists
  // Taken after the argument checks, so an invalid call does not use up an injected failure.
  if (HRESULT hr = QoDsTakeFault(kQoDsCallCreate); FAILED(hr)) return hr;
  std::string name = QoDsGetBackend();
  std::unique_ptr<TDsBackend> backend = QoDsMakeBackend(name.c_str());
  if (!backend) return DSERR_NODRIVER;
  // The device stores only the pointer, so it gets a string literal; the local name dies on
  // return.
  const char* kept = name == "null" ? "null" : "sdl";
  TDsDevice* made = new TDsDevice(std::move(backend), kept);
  QoDsRegisterDevice(made);
  if (!made->Open()) {
    // Gives up the creation reference, since the count starts at 1; the caller's pointer stays
    // null.
    made->Release();
    return DSERR_NODRIVER;
  }
  *directSound = made;
  return DS_OK;
}

void QoDsSetBackend(const char* name) {
  std::lock_guard<std::mutex> hold(gRegistryMutex);
  gBackendName = name ? name : "";
}

const char* QoDsGetBackend() {
  std::lock_guard<std::mutex> hold(gRegistryMutex);
  // The environment is read on first use and the result kept until the name is set again or reset.
  if (gBackendName.empty()) gBackendName = DefaultBackend();
  // Literals are returned because a pointer into gBackendName could dangle once another thread
  // changes it.
  return gBackendName == "null" ? "null" : gBackendName == "sdl" ? "sdl" : "unknown";
}

void QoDsAdvanceFrames(uint32_t frames) {
  ForEachDevice([frames](TDsDevice* d) {
    if (std::strcmp(d->BackendName(), "null") == 0) {
      // The name check is what makes this downcast valid.
      static_cast<TDsNullBackend*>(d->Backend())->AdvanceFrames(frames);
    }
  });
}

void QoDsAdvance(uint32_t ms) {
  ForEachDevice([ms](TDsDevice* d) {
    if (std::strcmp(d->BackendName(), "null") == 0) {
      static_cast<TDsNullBackend*>(d->Backend())->Advance(ms);
    }
  });
}

void QoDsLoseBuffers() {
  ForEachDevice([](TDsDevice* d) { d->LoseBuffers(); });
}

int QoDsGetDeviceCount() {
  std::lock_guard<std::mutex> hold(gRegistryMutex);
  return static_cast<int>(gDevices.size());
}

std::vector<IDirectSoundBuffer*> QoDsGetBuffers() {
  std::vector<IDirectSoundBuffer*> all;
  ForEachDevice([&all](TDsDevice* d) {
    // Buffers takes the device's lock while the registry is held, so the lock order is registry
    // first, then device.
    for (TDsBuffer* b : d->Buffers()) all.push_back(b);
  });
  return all;
}

bool QoDsGetPrimaryFormat(WAVEFORMATEX* format) {
  std::lock_guard<std::mutex> hold(gRegistryMutex);
  if (gDevices.empty()) return false;
  *format = gDevices.back()->Format();
  return true;
}

DWORD QoDsGetCooperativeLevel() {
  std::lock_guard<std::mutex> hold(gRegistryMutex);
  return gDevices.empty() ? 0 : gDevices.back()->CooperativeLevel();
}

void QoDsReset() {
  QoDsClearFailures();
  QoDsSetCapture(false);
  // Capture is switched off first, so nothing can be appended after this emptying.
  QoDsTakeCapture();
  QoDsSetEventHook(nullptr);
  std::lock_guard<std::mutex> hold(gRegistryMutex);
  gBackendName.clear();
}
