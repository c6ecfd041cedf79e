#include "platform/inet/inethandles.h"

#include <map>
#include <mutex>

#include "platform/win32/handleapi.h"

namespace {

std::mutex gHandleLock;
std::map<uintptr_t, std::shared_ptr<TInetObject>> gHandles;
uintptr_t gNextHandle = 0xCC0000;

}  // namespace

HINTERNET InetAddHandle(std::shared_ptr<TInetObject> object) {
  std::lock_guard<std::mutex> lock(gHandleLock);
  const uintptr_t key = gNextHandle += 4;
  gHandles[key] = std::move(object);
  return reinterpret_cast<HINTERNET>(key);
}

std::shared_ptr<TInetObject> InetFindHandle(HINTERNET handle, TInetKind kind) {
  std::shared_ptr<TInetObject> object;
  {
    std::lock_guard<std::mutex> lock(gHandleLock);
    auto it = gHandles.find(reinterpret_cast<uintptr_t>(handle));
    if (it != gHandles.end()) object = it->second;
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
  std::lock_guard<std::mutex> lock(gHandleLock);
  auto it = gHandles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == gHandles.end()) return false;
  object = std::move(it->second);
  gHandles.erase(it);
  return true;
}
