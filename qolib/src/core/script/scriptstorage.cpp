#include "core/script/scriptstorage.h"

#include <algorithm>

namespace {

// The state is charged in pieces this large: a charge refused at the ceiling leaves the
// rest of a piece free, room for the script's error to be reported.
constexpr size_t kPiece = 64 * 1024;

size_t RoundUp(size_t bytes) { return (bytes + kPiece - 1) / kPiece * kPiece; }

}  // namespace

size_t TScriptStorage::Charge(lua_State* L, size_t bytes) {
  if (!L || bytes == 0 || lua_getmemlimit(L) == 0) return 0;
  const size_t need = mBytes + bytes;
  if (need > mCounted) {
    const size_t counted = RoundUp(need);
    lua_accountexternal(L, static_cast<ptrdiff_t>(counted - mCounted));
    mCounted = counted;
  }
  // The count is the whole state's: a coroutine's L gives it back as well as the main one.
  if (!mState) mState = L;
  mBytes = need;
  return bytes;
}

void TScriptStorage::Release(size_t bytes) {
  mBytes -= std::min(bytes, mBytes);
  const size_t counted = RoundUp(mBytes);
  if (counted >= mCounted) return;
  lua_accountexternal(mState, -static_cast<ptrdiff_t>(mCounted - counted));
  mCounted = counted;
}

void TScriptStorage::ReleaseAll() {
  Release(mBytes);
  mState = nullptr;
}
