// Stand-in: the process-wide handle table, CloseHandle, WaitForSingleObject, last error.
#include "platform/win32/handleapi.h"

#include <mutex>
#include <unordered_map>

#include "platform/win32/kernelobject.h"

namespace {

thread_local DWORD tLastError = ERROR_SUCCESS;

struct THandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<TQoKernelObject>> objects;
  uintptr_t next = 0x100;  // handles are multiples of 4, as on Windows, never null
};

THandleTable& Table() {
  static THandleTable* table = new THandleTable;  // never destroyed: handles may outlive statics
  return *table;
}

}  // namespace

TQoKernelObject::~TQoKernelObject() = default;

// Keys run 0x100, 0x104, 0x108 and are not handed out again after a close, so a stale handle fails
// its lookup instead of reaching a newer object. Adding the same object twice gives two
// independent handles.
HANDLE QoAddHandle(std::shared_ptr<TQoKernelObject> object) {
  if (!object) return nullptr;
  THandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  const uintptr_t key = t.next;
  t.next += 4;
  t.objects.emplace(key, std::move(object));
  return reinterpret_cast<HANDLE>(key);
}

// The caller gets its own reference, so the object survives even if another thread closes the
// handle meanwhile.
std::shared_ptr<TQoKernelObject> QoGetHandleObject(HANDLE handle) {
  THandleTable& t = Table();
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it != t.objects.end()) return it->second;
  }
  tLastError = ERROR_INVALID_HANDLE;
  return nullptr;
}

int QoGetHandleCount() {
  THandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return static_cast<int>(t.objects.size());
}

BOOL CloseHandle(HANDLE handle) {
  THandleTable& t = Table();
  std::shared_ptr<TQoKernelObject> released;  // dropped after the table lock is released
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) {
      tLastError = ERROR_INVALID_HANDLE;
      return FALSE;
    }
    // Erasing the entry directly could run the object's destructor under the lock, and one that
    // used the table would then deadlock on this non-recursive mutex.
    released = std::move(it->second);
    t.objects.erase(it);
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
  std::shared_ptr<TQoKernelObject> object = QoGetHandleObject(handle);
  if (!object) return WAIT_FAILED;
  // The wait runs without the table lock, so a long one does not hold up other handle calls.
  return object->Wait(ms);
}

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD code) { tLastError = code; }
