// Stand-in: Win32 mutexes (process-local), recursive for the owner, with timed waits.
// A mutex still held when its owning thread ends is abandoned: the next wait that takes
// it returns WAIT_ABANDONED, as on Windows. "Global\\" names are shared between
// processes through flock (TProcessLock).
#include "platform/win32/synchapi.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/kernelobject.h"
#include "platform/win32/synchapi_test_config.h"

namespace {

const char kGlobalPrefix[] = "Global\\";

bool IsGlobalName(const std::string& name) { return name.rfind(kGlobalPrefix, 0) == 0; }

std::string LockFolder() {
  for (const char* var : {"QO_LOCK_DIR", "XDG_RUNTIME_DIR"}) {
    const char* value = std::getenv(var);
    if (value && *value) return value;
  }
  return "/tmp";
}

void LockRetryingOnSignal(int fd, int operation) {
  while (flock(fd, operation) != 0 && errno == EINTR) {
  }
}

// The cross-process side of a "Global\\" mutex: three files in the lock folder.
//  .guard     held exclusively for the short check-and-join step;
//  .presence  held shared by every process that has the mutex open (existence);
//  .owner     held exclusively by the process whose thread owns the mutex.
class TProcessLock {
 public:
  TProcessLock() = default;
  TProcessLock(const TProcessLock&) = delete;
  TProcessLock& operator=(const TProcessLock&) = delete;
  ~TProcessLock() {
    if (mOwner >= 0) close(mOwner);  // closing releases any lock held
    if (mPresence >= 0) close(mPresence);
  }

  // Joins the mutex of that name. *existed: another process has it open. With
  // onlyIfExists, joins only an existing one (false, ERROR_FILE_NOT_FOUND, otherwise).
  bool Open(const std::string& name, bool onlyIfExists, bool* existed) {
    const std::string folder = LockFolder();
    mkdir(folder.c_str(), 0700);  // one level; usually there already
    const std::string base = folder + "/qomutex-" + FileKey(name);
    const int guard = open((base + ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (guard < 0) return Fail(ERROR_INVALID_PARAMETER);
    LockRetryingOnSignal(guard, LOCK_EX);
    mPresence = open((base + ".presence").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    mOwner = open((base + ".owner").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    bool ok = mPresence >= 0 && mOwner >= 0;
    if (ok) {
      // Under the guard nobody else converts a presence lock, so the probe is exact.
      *existed = flock(mPresence, LOCK_EX | LOCK_NB) != 0;
      if (!*existed && onlyIfExists) {
        ok = false;
      } else {
        LockRetryingOnSignal(mPresence, LOCK_SH);
      }
    }
    close(guard);
    if (!ok) return Fail(mPresence >= 0 && mOwner >= 0 ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return true;
  }

  // Takes process ownership within ms milliseconds (INFINITE: no limit).
  bool Acquire(DWORD ms) {
    if (ms == INFINITE) {
      LockRetryingOnSignal(mOwner, LOCK_EX);
      return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (flock(mOwner, LOCK_EX | LOCK_NB) == 0) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  void Release() { flock(mOwner, LOCK_UN); }

 private:
  // File-name-safe form of the name, with a hash against collisions.
  static std::string FileKey(const std::string& name) {
    std::string key;
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : name) {
      hash = (hash ^ c) * 1099511628211ull;
      const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
      if (key.size() < 64) key += safe ? static_cast<char>(c) : '_';
    }
    char hex[24];
    std::snprintf(hex, sizeof hex, "-%016llx", static_cast<unsigned long long>(hash));
    return key + hex;
  }

  bool Fail(DWORD code) {
    if (mOwner >= 0) close(mOwner);
    if (mPresence >= 0) close(mPresence);
    mOwner = mPresence = -1;
    SetLastError(code);
    return false;
  }

  int mPresence = -1;
  int mOwner = -1;
};

class TQoMutex;

// The mutexes the current thread owns; abandons them when the thread ends.
struct TOwnedMutexes {
  std::vector<std::weak_ptr<TQoMutex>> held;
  ~TOwnedMutexes();
};
thread_local TOwnedMutexes tOwned;

class TQoMutex : public TQoKernelObject, public std::enable_shared_from_this<TQoMutex> {
 public:
  TQoMutex(std::string name, std::unique_ptr<TProcessLock> processLock)
      : mName(std::move(name)), mProcessLock(std::move(processLock)) {}
  ~TQoMutex() override;

  DWORD Wait(DWORD ms) override {
    const std::thread::id self = std::this_thread::get_id();
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mMutex);
    if (mCount > 0 && mOwner == self) {
      ++mCount;
      return WAIT_OBJECT_0;
    }
    auto free = [this] { return mCount == 0; };
    if (ms == INFINITE) {
      mFree.wait(lock, free);
    } else if (!mFree.wait_for(lock, std::chrono::milliseconds(ms), free)) {
      return WAIT_TIMEOUT;
    }
    mOwner = self;
    mCount = 1;
    const bool abandoned = mAbandoned;
    mAbandoned = false;
    lock.unlock();
    if (mProcessLock) {
      // This thread now holds it within the process; take it from other processes
      // with what is left of the time.
      DWORD left = INFINITE;
      if (ms != INFINITE) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        left = spent.count() >= ms ? 0 : static_cast<DWORD>(ms - spent.count());
      }
      if (!mProcessLock->Acquire(left)) {
        lock.lock();
        mCount = 0;
        mOwner = std::thread::id();
        mAbandoned = abandoned;
        lock.unlock();
        mFree.notify_one();
        return WAIT_TIMEOUT;
      }
    }
    tOwned.held.push_back(weak_from_this());
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  }

  bool Release() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mCount == 0 || mOwner != std::this_thread::get_id()) return false;
    if (--mCount > 0) return true;
    if (mProcessLock) mProcessLock->Release();
    mOwner = std::thread::id();
    lock.unlock();
    mFree.notify_one();
    ForgetOwned();
    return true;
  }

  // Called at the end of the owning thread.
  void Abandon(std::thread::id owner) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mCount == 0 || mOwner != owner) return;
    if (mProcessLock) mProcessLock->Release();
    mCount = 0;
    mOwner = std::thread::id();
    mAbandoned = true;
    lock.unlock();
    mFree.notify_one();
  }

  const std::string& Name() const { return mName; }

 private:
  void ForgetOwned() {
    auto& held = tOwned.held;
    for (auto it = held.begin(); it != held.end();) {
      auto p = it->lock();
      if (p.get() == this) {
        held.erase(it);
        return;
      }
      it = p ? it + 1 : held.erase(it);  // drop entries of mutexes that are gone
    }
  }

  std::string mName;
  std::unique_ptr<TProcessLock> mProcessLock;  // "Global\\" names only
  std::mutex mMutex;
  std::condition_variable mFree;
  std::thread::id mOwner;
  int mCount = 0;
  bool mAbandoned = false;
};

TOwnedMutexes::~TOwnedMutexes() {
  const std::thread::id self = std::this_thread::get_id();
  for (auto& w : held)
    if (auto p = w.lock()) p->Abandon(self);
}

struct TRegistry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<TQoMutex>> named;
  int failNext = 0;
};

TRegistry& Registry() {
  static TRegistry* registry = new TRegistry;  // never destroyed
  return *registry;
}

TQoMutex::~TQoMutex() {
  if (mName.empty()) return;
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.named.find(mName);
  if (it != r.named.end() && it->second.expired()) r.named.erase(it);
}

}  // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  TRegistry& r = Registry();
  std::shared_ptr<TQoMutex> mutex;
  HANDLE handle = nullptr;
  bool existed = false;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.failNext > 0) {
      --r.failNext;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    const std::string key = name ? name : "";
    if (!key.empty()) {
      auto it = r.named.find(key);
      if (it != r.named.end()) mutex = it->second.lock();
    }
    if (mutex) {
      existed = true;
    } else {
      std::unique_ptr<TProcessLock> processLock;
      if (IsGlobalName(key)) {
        processLock = std::make_unique<TProcessLock>();
        if (!processLock->Open(key, false, &existed)) return nullptr;
      }
      mutex = std::make_shared<TQoMutex>(key, std::move(processLock));
      if (!key.empty()) r.named[key] = mutex;
    }
    handle = QoAddHandle(mutex);
  }
  if (existed) {
    SetLastError(ERROR_ALREADY_EXISTS);  // an existing mutex is opened, not taken
  } else {
    if (initialOwner) mutex->Wait(INFINITE);
    SetLastError(ERROR_SUCCESS);
  }
  return handle;
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.named.find(name);
  std::shared_ptr<TQoMutex> mutex = it != r.named.end() ? it->second.lock() : nullptr;
  if (!mutex && IsGlobalName(name)) {
    auto processLock = std::make_unique<TProcessLock>();
    bool existed = false;
    if (!processLock->Open(name, true, &existed)) return nullptr;  // last error set
    mutex = std::make_shared<TQoMutex>(name, std::move(processLock));
    r.named[name] = mutex;
  }
  if (!mutex) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return QoAddHandle(mutex);
}

BOOL ReleaseMutex(HANDLE handle) {
  std::shared_ptr<TQoKernelObject> object = QoGetHandleObject(handle);
  if (!object) return FALSE;
  auto* mutex = dynamic_cast<TQoMutex*>(object.get());
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!mutex->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

int QoMutexGetNamedCount() {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  int n = 0;
  for (auto& [name, weak] : r.named)
    if (!weak.expired()) ++n;
  return n;
}

void QoMutexFailNextCreates(int n) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.failNext = n;
}
