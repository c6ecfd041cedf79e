// Global memory blocks in a handle table.
#include "platform/win32/winbase.h"

#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "platform/win32/handleapi.h"
#include "platform/win32/winbase_test_config.h"

namespace {

// Larger requests are refused rather than tried: nothing the engine exchanges is near it.
constexpr size_t kMaxBlock = size_t(1) << 31;

struct TBlock {
  std::vector<uint8_t> bytes;
  int locks = 0;
};

struct TBlocks {
  std::mutex mutex;
  std::map<uintptr_t, TBlock> blocks;
  // Keys rise by 8 and are not handed out again after a free, so a stale handle is not mistaken
  // for a newer block.
  uintptr_t next = 0x40000;
  int failures = 0;  // test: allocations still to fail
};

TBlocks& Blocks() {
  static TBlocks* blocks = new TBlocks;  // never destroyed: handles may outlive statics
  return *blocks;
}

// The caller must hold b.mutex while using the result. Map nodes stay in place when other blocks
// come or go, so the pointer holds until this block is erased.
TBlock* Find(TBlocks& b, HGLOBAL memory) {
  auto it = b.blocks.find(reinterpret_cast<uintptr_t>(memory));
  if (it == b.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  {
    TBlocks& b = Blocks();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Checked before the size, so an oversized request also uses up one of the injected failures.
    if (b.failures > 0) {
      --b.failures;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  TBlock block;
  try {
    // The buffer is built before the lock is taken, so filling a large block does not hold up
    // other threads. A request for 0 bytes allocates one and is trimmed again below, so GlobalSize
    // reports 0.
    block.bytes.assign(bytes ? bytes : 1, 0);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block.bytes.resize(bytes);
  TBlocks& b = Blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  const uintptr_t key = b.next;
  b.next += 8;
  b.blocks.emplace(key, std::move(block));
  return reinterpret_cast<HGLOBAL>(key);
}

LPVOID GlobalLock(HGLOBAL memory) {
  TBlocks& b = Blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  TBlock* block = Find(b, memory);
  if (!block) return nullptr;
  ++block->locks;
  // An empty block still has an address.
  return block->bytes.empty() ? static_cast<LPVOID>(&block->locks) : block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL memory) {
  TBlocks& b = Blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  TBlock* block = Find(b, memory);
  if (!block) return FALSE;
  // The count stops at 0, so a surplus unlock returns FALSE with ERROR_SUCCESS, just like the last
  // matching one. An unknown handle also returns FALSE, but with ERROR_INVALID_HANDLE.
  if (block->locks > 0) --block->locks;
  SetLastError(ERROR_SUCCESS);
  return block->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL memory) {
  TBlocks& b = Blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  TBlock* block = Find(b, memory);
  // A result of 0 means either an empty block or an unknown handle; only the second sets the last
  // error.
  return block ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  TBlocks& b = Blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  // The lock count is not consulted: freeing a locked block ends the life of the pointers
  // GlobalLock gave out.
  if (!b.blocks.erase(reinterpret_cast<uintptr_t>(memory))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  return nullptr;
}

void QoGlobalAllocFail(int count) {
  TBlocks& b = Blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  // Replaces the failures still pending rather than adding to them; a negative count acts as 0.
  b.failures = count > 0 ? count : 0;
}
