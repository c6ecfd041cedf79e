/*
 * Keeps the process-wide map from handle values to shared objects, with one mutex over the map and
 * its key counter. Adding stores an owner, finding hands out another, and removing drops the
 * table's own, so a call in progress keeps its object alive after the handle is closed. Removing a
 * request also aborts its transfer.
 */
#include "platform/inet/inethandles.h"

#include <map>
#include <mutex>

#include "platform/win32/handleapi.h"

namespace {

struct THandleTable {
  std::mutex mLock;
  std::map<uintptr_t, std::shared_ptr<TInetObject>> mHandles;
  uintptr_t mNext = 0xCC0000;
};

// Never destroyed: a request worker may still be inside a call while the process exits.
THandleTable& Table() {
  static THandleTable* table = new THandleTable();
  return *table;
}

}  // namespace

HINTERNET InetAddHandle(std::shared_ptr<TInetObject> object) {
  THandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mLock);
  // The first key is 0xCC0004. Keys count upwards and are not taken again after a close, so an old
  // handle does not match a newer object.
  const uintptr_t key = t.mNext += 4;
  t.mHandles[key] = std::move(object);
  return reinterpret_cast<HINTERNET>(key);
}

std::shared_ptr<TInetObject> InetFindHandle(HINTERNET handle, TInetKind kind) {
  std::shared_ptr<TInetObject> object;
  {
    THandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mLock);
    auto it = t.mHandles.find(reinterpret_cast<uintptr_t>(handle));
    if (it != t.mHandles.end()) object = it->second;
  }
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (object->mKind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return object;
}

bool InetRemoveHandle(HINTERNET handle) {
  std::shared_ptr<TInetObject> object;  // released outside the lock
  THandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mLock);
  auto it = t.mHandles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.mHandles.end()) return false;
  object = std::move(it->second);
  t.mHandles.erase(it);
  // A call another thread is making on the request ends now.
  if (object->mKind == kInetRequest) static_cast<TInetRequest*>(object.get())->mTransfer.Abort();
  return true;
}
