// TStr: the engine string, the UTF-8 helpers and the collation hook.
#include "core/base/tstr.h"

#include <dlfcn.h>
#include <locale.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>

#include "core/base/tstr_test_config.h"

namespace {

const char kEmptyText[1] = "";
// Smallest buffer for strings built from a null pointer, by count, by concatenation, by long
// formatting or by SetCapacity. TStr(const char*) with real text skips it and allocates strlen +
// 1.
constexpr i32 kMinCapacity = 16;

inline i32 Max(i32 a, i32 b) { return a > b ? a : b; }

// The default ("C") locale's toupper/tolower: A-Z only, whatever locale a library set.
inline int AsciiUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
inline int AsciiLower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// A "C" locale for number conversion and formatting, independent of setlocale.
locale_t CLocale() {
  // The static is created once, on first use, and kept for the life of the process. If newlocale
  // fails it stays 0, which is why the users test it before use.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Scoped switch of the calling thread to the "C" locale.
class TCLocaleScope {
 public:
  // uselocale returns the locale the thread had before, which is never 0 after a successful
  // switch. So mOld 0 means that nothing was switched and the destructor has nothing to restore.
  TCLocaleScope() : mOld(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(0)) {}
  ~TCLocaleScope() {
    if (mOld) uselocale(mOld);
  }

 private:
  locale_t mOld;
};

// ---------------------------------------------------------------------------
// Collation library.

typedef int (*TCollateFunction)(const char* a, const char* b);

// Owner of the loaded collation library (TDllCollateHandler).
class TDllCollateHandler {
 public:
  TDllCollateHandler(void* module, TCollateFunction compare) : mModule(module), mCompare(compare) {}
  // The source is emptied because both destructors run: with two owners of the same module,
  // dlclose would be called twice.
  TDllCollateHandler(TDllCollateHandler&& other) noexcept
      : mModule(other.mModule), mCompare(other.mCompare) {
    other.mModule = nullptr;
    other.mCompare = nullptr;
  }
  TDllCollateHandler(const TDllCollateHandler&) = delete;
  TDllCollateHandler& operator=(const TDllCollateHandler&) = delete;
  virtual ~TDllCollateHandler() {
    if (mModule) dlclose(mModule);
  }
  int Compare(const char* a, const char* b) const { return mCompare(a, b); }

 private:
  void* mModule;
  TCollateFunction mCompare;
};

// Guards the folder, the path and the load attempt itself. The two atomics let later Collate calls
// skip the lock.
std::mutex gCollateMutex;
std::atomic<bool> gCollateTried{false};
std::atomic<TDllCollateHandler*> gCollateHandler{nullptr};
std::string gCollateFolder;  // test override; empty = the executable's folder
std::string gCollatePath;

std::string ExecutableFolder() {
  char path[4096];
  // readlink does not terminate its result, so one byte is held back for the NUL written below.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = 0;
  std::string s(path);
  const size_t slash = s.rfind('/');
  // The slash stays on the result: "/opt/game/bin" gives "/opt/game/". An empty result makes
  // LoadCollation give up without calling dlopen.
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

// Double-checked one-time load. The first test is the lock-free fast path; the second, under the
// lock, catches a thread that waited while another one did the loading. A failed attempt is
// remembered too, so a missing library costs one dlopen and not one per comparison.
TDllCollateHandler* LoadCollation() {
  if (gCollateTried.load(std::memory_order_acquire)) return gCollateHandler.load(std::memory_order_acquire);
  std::lock_guard<std::mutex> lock(gCollateMutex);
  if (gCollateTried.load(std::memory_order_relaxed)) return gCollateHandler.load(std::memory_order_relaxed);
  std::string folder = gCollateFolder.empty() ? ExecutableFolder() : gCollateFolder;
  TDllCollateHandler* handler = nullptr;
  if (!folder.empty()) {  // only ever by absolute path: never the library search path
    if (folder.back() != '/') folder += '/';
    // Recorded before dlopen is tried, so the path can be read back even when loading fails.
    gCollatePath = folder + "qolocale.so";
    if (gCollatePath[0] == '/') {
      // RTLD_NOW resolves the library's undefined functions here, so a broken library fails at
      // load and not in the middle of a comparison. RTLD_LOCAL keeps its symbols out of the lookup
      // of libraries loaded later.
      if (void* module = dlopen(gCollatePath.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (void* fn = dlsym(module, "qoCollate")) {
          handler = new TDllCollateHandler(module, reinterpret_cast<TCollateFunction>(fn));
        } else {
          dlclose(module);
        }
      }
    }
  }
  // The handler must be stored before the flag. A thread that sees gCollateTried true on the fast
  // path is then sure to see this handler as well; in the other order it could read null and fall
  // back to byte order.
  gCollateHandler.store(handler, std::memory_order_release);
  gCollateTried.store(true, std::memory_order_release);
  return handler;
}

// FNV-1a.
size_t HashBytes(const char* s) {
  uint64_t h = 1469598103934665603ull;
  for (; *s; ++s) {
    // The cast keeps bytes from 0x80 on from being sign-extended, which would flip the upper bits
    // of h where char is signed.
    h ^= static_cast<u8>(*s);
    h *= 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

}  // namespace

// ---------------------------------------------------------------------------
// Representation management.

TStrRep* TStr::NewRep(i32 capacity) {
  // Even an empty text needs one byte for its NUL.
  if (capacity < 1) capacity = 1;
  TStrRep* rep = new TStrRep;
  rep->mBuffer = new char[capacity]();  // zero-filled: the last byte is always a NUL
  // This first count belongs to the handle that stores the pointer, so callers assign mRep
  // directly without incrementing.
  rep->mRefCount = 1;
  rep->mCapacity = capacity;
  return rep;
}

// Gives up this handle's share; the last share frees buffer and representation. mRep ends up null,
// so the handle stays usable as the empty string and a second Release does nothing.
void TStr::Release() {
  if (mRep && --mRep->mRefCount == 0) {
    delete[] mRep->mBuffer;
    delete mRep;
  }
  mRep = nullptr;
}

// Replaces the buffer inside the same TStrRep, so handles sharing it would see the change. Append,
// WriteAt and Replace therefore call MakeUnique first. The whole old capacity is copied, bytes
// behind the NUL included, and the new tail is zero.
void TStr::Grow(i32 capacity) {
  if (!mRep) {
    mRep = NewRep(capacity);
    return;
  }
  if (capacity <= mRep->mCapacity) return;
  char* buffer = new char[capacity]();
  std::memcpy(buffer, mRep->mBuffer, static_cast<size_t>(mRep->mCapacity));
  delete[] mRep->mBuffer;
  mRep->mBuffer = buffer;
  mRep->mCapacity = capacity;
}

// ---------------------------------------------------------------------------
// Construction, release, access.

TStr::TStr(const char* s) {
  if (!s) {
    mRep = NewRep(kMinCapacity);
    return;
  }
  const size_t n = std::strlen(s);
  mRep = NewRep(static_cast<i32>(n + 1));
  std::memcpy(mRep->mBuffer, s, n + 1);
}

TStr::TStr(const char* data, i32 n) {
  // A negative count or null data gives an empty string that still owns a 16-byte buffer. A NUL
  // inside data is copied, but Length stops at it.
  if (n < 0 || !data) n = 0;
  mRep = NewRep(Max(n + 1, kMinCapacity));
  if (n > 0) std::memcpy(mRep->mBuffer, data, static_cast<size_t>(n));
  mRep->mBuffer[n] = 0;
}

TStr::TStr(const TStr& other) : mRep(other.mRep) {
  if (mRep) ++mRep->mRefCount;
}

TStr::TStr(TStr&& other) noexcept : mRep(other.mRep) { other.mRep = nullptr; }

TStr::~TStr() { Release(); }

TStr& TStr::operator=(const TStr& other) {
  // Covers self-assignment, two handles on one representation and two null handles.
  if (mRep == other.mRep) return *this;
  TStrRep* rep = other.mRep;
  // Our new share is counted before the old one is released.
  if (rep) ++rep->mRefCount;
  Release();
  mRep = rep;
  return *this;
}

TStr& TStr::operator=(TStr&& other) noexcept {
  // Without this test a self-move would release the text and leave the string null.
  if (this != &other) {
    Release();
    mRep = other.mRep;
    other.mRep = nullptr;
  }
  return *this;
}

TStr& TStr::operator=(const char* s) {
  TStr fresh(s);  // built before the old text goes: s may point into it
  TStrRep* rep = fresh.mRep;
  // Swapping hands the old representation to fresh, whose destructor drops our share of it on
  // return.
  fresh.mRep = mRep;
  mRep = rep;
  return *this;
}

// Scans the buffer on every call, as no length is stored; loops in this code keep the result in a
// local.
i32 TStr::Length() const { return mRep ? static_cast<i32>(std::strlen(mRep->mBuffer)) : 0; }

const char* TStr::CStr() const { return mRep ? mRep->mBuffer : kEmptyText; }

char TStr::CharAt(i32 i) const {
  // The casts make one test do for both ends: -1 becomes 4294967295 and fails. A null handle has
  // length 0, so mRep is not dereferenced.
  return static_cast<u32>(i) < static_cast<u32>(Length()) ? mRep->mBuffer[i] : 0;
}

i32 TStr::ToInt() const {
  if (!mRep) return 0;
  // Parsing stops at the first character that is no digit, so "12ab" gives 12 and "ab" gives 0.
  // With a 64-bit long, "3000000000" parses in full and is then limited to 2147483647.
  const long v = std::strtol(mRep->mBuffer, nullptr, 10);  // blanks and digits: no locale use
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<i32>(v);
}

f32 TStr::ToFloat() const {
  if (!mRep) return 0.0f;
  // atof, read in the "C" locale whatever setlocale says.
  locale_t loc = CLocale();
  const double v = loc ? strtod_l(mRep->mBuffer, nullptr, loc) : std::strtod(mRep->mBuffer, nullptr);
  return static_cast<f32>(v);
}

// ---------------------------------------------------------------------------
// Comparison.

i32 TStr::Compare(const TStr& other) const {
  if (mRep == other.mRep) return 0;
  if (!other.mRep) return IsEmpty() ? 0 : 1;
  if (!mRep) return other.IsEmpty() ? 0 : -1;
  const int r = Collate(mRep->mBuffer, other.mRep->mBuffer);
  return (r > 0) - (r < 0);  // the sign: a library result such as 256 stays positive
}

int TStr::Collate(const char* a, const char* b) {
  // Null pointers compare as the empty text, before the library or the byte loop sees them.
  if (!a) a = kEmptyText;
  if (!b) b = kEmptyText;
  if (TDllCollateHandler* handler = LoadCollation()) return handler->Compare(a, b);
  // Unsigned bytes put UTF-8 sequences behind ASCII and in code point order. A prefix sorts first:
  // for "ab" and "abc" the loop stops with 0 against 'c' and the result is -1.
  const u8* pa = reinterpret_cast<const u8*>(a);
  const u8* pb = reinterpret_cast<const u8*>(b);
  while (*pa && *pa == *pb) {
    ++pa;
    ++pb;
  }
  return *pa < *pb ? -1 : (*pa > *pb ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Searching.

i32 TStr::FindChar(char c, i32 flags, i32 start) const {
  const i32 len = Length();
  // Rejects a negative start as well as empty and null strings, so mRep is valid from here on.
  if (static_cast<u32>(start) >= static_cast<u32>(len)) return -1;
  const u8* s = reinterpret_cast<const u8*>(mRep->mBuffer);
  const bool ic = (flags & kStrIgnoreCase) != 0;
  const int want = ic ? AsciiUpper(static_cast<u8>(c)) : static_cast<u8>(c);
  auto match = [&](i32 i) { return (ic ? AsciiUpper(s[i]) : s[i]) == want; };
  if (flags & kStrReverse) {
    // Backwards, start counts bytes to skip at the end: in "abcabc" with start 2 the search begins
    // at index 3.
    for (i32 i = len - 1 - start; i >= 0; --i)
      if (match(i)) return i;
  } else {
    for (i32 i = start; i < len; ++i)
      if (match(i)) return i;
  }
  return -1;
}

i32 TStr::Find(const TStr& sub, i32 flags, i32 start) const {
  const i32 len = Length();
  if (static_cast<u32>(start) >= static_cast<u32>(len)) return -1;
  const i32 subLen = sub.Length();
  const u8* s = reinterpret_cast<const u8*>(mRep->mBuffer);
  const u8* t = reinterpret_cast<const u8*>(sub.CStr());
  const bool ic = (flags & kStrIgnoreCase) != 0;
  auto matchAt = [&](i32 i) {
    for (i32 k = 0; k < subLen; ++k) {
      const int a = ic ? AsciiUpper(s[i + k]) : s[i + k];
      const int b = ic ? AsciiUpper(t[k]) : t[k];
      if (a != b) return false;
    }
    return true;
  };
  if (flags & kStrReverse) {
    // Here too start counts from the end: "abc" in "abcabc" with start 1 begins at 6 - 3 - 1 = 2
    // and matches at 0. An empty sub with start 0 begins on the terminator and so gives -1, while
    // the forward search finds it at start.
    const i32 first = len - subLen - start;
    if (first < 0) return -1;
    for (i32 i = first; i >= 0; --i) {
      if (s[i] == 0) return -1;  // a candidate holding the terminator
      if (matchAt(i)) return i;
    }
  } else {
    for (i32 i = start; i <= len - subLen; ++i) {
      if (s[i] == 0) return -1;
      if (matchAt(i)) return i;
    }
  }
  return -1;
}

i32 TStr::FindFirstOf(const TStr& set, i32 start) const {
  if (!mRep) return 0;
  const i32 len = Length();
  if (static_cast<u32>(start) >= static_cast<u32>(len)) return len;
  // strcspn counts the bytes before the first one in set. If there is none it runs to the NUL, so
  // the sum is the length, the "none" result.
  return start + static_cast<i32>(std::strcspn(mRep->mBuffer + start, set.CStr()));
}

i32 TStr::FindFirstNotOf(const TStr& set, i32 start) const {
  if (!mRep) return 0;
  const i32 len = Length();
  if (static_cast<u32>(start) >= static_cast<u32>(len)) return len;
  // strspn counts the leading bytes that are in set; with an empty set that is 0, and start comes
  // back.
  return start + static_cast<i32>(std::strspn(mRep->mBuffer + start, set.CStr()));
}

// ---------------------------------------------------------------------------
// Building new strings.

TStr TStr::operator+(const TStr& other) const {
  const i32 la = Length();
  const i32 lb = other.Length();
  TStr r;
  // r is still null, so its mRep can be set directly without a Release. The result gets its own
  // buffer even when one side is empty.
  r.mRep = NewRep(Max(la + lb + 1, kMinCapacity));
  std::memcpy(r.mRep->mBuffer, CStr(), static_cast<size_t>(la));
  std::memcpy(r.mRep->mBuffer + la, other.CStr(), static_cast<size_t>(lb));
  r.mRep->mBuffer[la + lb] = 0;
  return r;
}

TStr TStr::operator+(char c) const {
  const i32 len = Length();
  TStr r;
  r.mRep = NewRep(Max(len + 2, kMinCapacity));
  std::memcpy(r.mRep->mBuffer, CStr(), static_cast<size_t>(len));
  r.mRep->mBuffer[len] = c;
  r.mRep->mBuffer[len + 1] = 0;
  return r;
}

TStr TStr::Substr(i32 start, i32 count) const {
  const i32 len = Length();
  if (start < 0 || start >= len || count == 0) return TStr();
  // Testing against len - start instead of adding start and count avoids overflow for a huge
  // count. "hello" from 1 with count 10 becomes count 4, "ello".
  if (count < 0 || count > len - start) count = len - start;  // clamp to the end
  return TStr(mRep->mBuffer + start, count);
}

TStr TStr::Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  TStr r = FormatV(fmt, args);
  va_end(args);
  return r;
}

TStr TStr::FormatV(const char* fmt, va_list args) {
  if (!fmt) return TStr();
  TCLocaleScope cLocale;  // %f and %g print '.' whatever setlocale says
  char buffer[4096];
  va_list measure;
  // vsnprintf uses up the list it is given, so each pass works on its own copy of args.
  va_copy(measure, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, fmt, measure);
  va_end(measure);
  if (n < 0) return TStr();
  // n leaves out the NUL: 4095 characters still fit the stack buffer, 4096 do not.
  if (n < static_cast<int>(sizeof buffer)) return TStr(buffer);
  // Did not fit: format straight into a representation of the exact size.
  TStr r;
  r.mRep = NewRep(Max(n + 1, kMinCapacity));
  va_list again;
  va_copy(again, args);
  std::vsnprintf(r.mRep->mBuffer, static_cast<size_t>(n) + 1, fmt, again);
  va_end(again);
  return r;
}

TStr TStr::FromCodePoint(u32 cp) {
  u8 bytes[4];
  const i32 n = Utf8Encode(cp, bytes);
  // bytes has no terminator, hence the constructor with a count. A refused code point has n 0 and
  // gives an empty string that is not null.
  return TStr(reinterpret_cast<const char*>(bytes), n);
}

// ---------------------------------------------------------------------------
// Changing in place.

void TStr::MakeUnique() {
  // A count of 1 means nobody else can see a change, so no copy is made. Otherwise the text up to
  // its first NUL moves to a buffer of exactly length + 1 bytes, and any spare capacity is lost.
  if (mRep && mRep->mRefCount >= 2) {
    TStr copy(mRep->mBuffer);
    TStrRep* rep = copy.mRep;
    copy.mRep = mRep;  // the copy's destructor drops our share of the old one
    mRep = rep;
  }
}

TStr& TStr::Append(const TStr& other) {
  // When other is *this, keep raises the count to 2. MakeUnique then copies, and keep still holds
  // the old text while our buffer changes.
  const TStr keep(other);  // other may be *this, or share our representation
  MakeUnique();
  const i32 la = Length();
  const i32 lb = keep.Length();
  const i32 needed = la + lb + 1;
  // Grows to the exact size and not by doubling: "ab" plus "cd" needs 2 + 2 + 1 = 5 bytes. Many
  // small appends are cheaper after a Reserve.
  if (!mRep || mRep->mCapacity < needed) Grow(needed);
  std::memmove(mRep->mBuffer + la, keep.CStr(), static_cast<size_t>(lb));
  mRep->mBuffer[la + lb] = 0;
  return *this;
}

TStr& TStr::Append(const char* data, i32 n) { return Append(TStr(data, n)); }

TStr& TStr::Append(char c) {
  const char bytes[2] = {c, 0};
  return Append(TStr(bytes));
}

i32 TStr::WriteAt(i32 pos, const char* data, i32 n, bool terminate) {
  MakeUnique();
  if (n < 0 || !data) n = 0;
  if (pos < 0) pos = Length();  // -1: at the current end
  // Room for the NUL is counted even when terminate is false. Data thus ends before the last byte
  // of the buffer, which stays zero and keeps the buffer terminated.
  const i32 needed = pos + n + 1;
  if (!mRep) {
    mRep = NewRep(needed);
  } else if (needed > mRep->mCapacity) {
    // Doubling keeps a long run of small writes cheap: capacity 16 with 20 bytes needed goes to
    // 32.
    i32 capacity = Max(mRep->mCapacity, 1);
    while (capacity < needed) capacity *= 2;
    Grow(capacity);
  }
  if (n > 0) std::memcpy(mRep->mBuffer + pos, data, static_cast<size_t>(n));
  if (terminate) mRep->mBuffer[pos + n] = 0;
  return pos + n;
}

TStr& TStr::Erase(i32 pos, i32 count) {
  const i32 len = Length();
  // Leaves before MakeUnique, so a call that removes nothing does not split a shared
  // representation.
  if (pos < 0 || pos >= len || count == 0) return *this;
  MakeUnique();
  if (count < 0 || count > len - pos) count = len - pos;  // clamp to the end
  // The + 1 moves the NUL along: erasing 2 bytes at 1 in "hello" moves "lo" and its NUL, 3 bytes,
  // giving "hlo".
  std::memmove(mRep->mBuffer + pos, mRep->mBuffer + pos + count, static_cast<size_t>(len - pos - count + 1));
  return *this;
}

// Finds, shifts the tail and copies the new text in, one match per round in the same buffer. With
// kStrReverse, start has the backward meaning it has in Find.
TStr& TStr::Replace(const TStr& find, const TStr& with, i32 flags, i32 start) {
  const TStr f(find);  // keep both alive and unchanged while this string changes
  const TStr w(with);
  const i32 findLen = f.Length();
  if (findLen == 0) return *this;  // an empty search text changes nothing
  MakeUnique();
  if (IsEmpty()) return *this;
  const i32 withLen = w.Length();
  const i32 delta = withLen - findLen;
  const bool reverse = (flags & kStrReverse) != 0;
  i32 from = start;
  for (;;) {
    const i32 i = Find(f, flags, from);
    if (i < 0) break;
    const i32 len = Length();
    if (delta > 0 && mRep->mCapacity < len + delta + 1) Grow(len + delta + 1);
    // Fetched after Grow, which may have freed the previous buffer.
    char* buffer = mRep->mBuffer;
    if (delta != 0)
      std::memmove(buffer + i + withLen, buffer + i + findLen, static_cast<size_t>(len - (i + findLen) + 1));
    std::memcpy(buffer + i, w.CStr(), static_cast<size_t>(withLen));
    if (!(flags & kStrReplaceAll)) break;
    if (reverse) {
      // Backwards: the next candidate ends at or before the replaced text.
      if (i - findLen < 0) break;
      // Turns i into Find's distance from the end, using the new length. Replacing "ab" by "xyz"
      // in "abcab" backwards: the match at 3 makes the length 6 and from 3, so the next search
      // begins at 6 - 2 - 3 = 1 and finds the match at 0.
      from = (len + delta) - i;
    } else {
      from = i + withLen;  // behind the inserted text: never searched again
    }
  }
  return *this;
}

TStr& TStr::ToLower() {
  if (IsEmpty()) return *this;
  MakeUnique();
  // Only ASCII letters change, so the bytes of multi-byte UTF-8 sequences pass through untouched.
  for (char* p = mRep->mBuffer; *p; ++p) *p = static_cast<char>(AsciiLower(static_cast<u8>(*p)));
  return *this;
}

TStr& TStr::ToUpper() {
  if (IsEmpty()) return *this;
  MakeUnique();
  for (char* p = mRep->mBuffer; *p; ++p) *p = static_cast<char>(AsciiUpper(static_cast<u8>(*p)));
  return *this;
}

void TStr::Printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  *this = FormatV(fmt, args);
  va_end(args);
}

// Only enlarges; a capacity that is already sufficient is left alone.
void TStr::Reserve(i32 n) {
  if (!mRep || mRep->mCapacity < n) SetCapacity(n);
}

void TStr::SetCapacity(i32 n) {
  TStrRep* rep = NewRep(Max(n, kMinCapacity));
  if (mRep) {
    const i32 copy = mRep->mCapacity < rep->mCapacity ? mRep->mCapacity : rep->mCapacity;
    std::memcpy(rep->mBuffer, mRep->mBuffer, static_cast<size_t>(copy));
    // Matters when shrinking: a 20-byte text cut to capacity 16 keeps its first 15 bytes and gets
    // a NUL here.
    rep->mBuffer[rep->mCapacity - 1] = 0;
  }
  Release();
  mRep = rep;
}

std::ostream& operator<<(std::ostream& out, const TStr& s) { return out << s.CStr(); }

// Null and empty strings hash alike, since CStr gives "" for both.
size_t TStrHash::operator()(const TStr& s) const { return HashBytes(s.CStr()); }

// ---------------------------------------------------------------------------
// UTF-8 helpers.

i32 Utf8SequenceLength(const u8* p) {
  const u8 b = p[0];
  if (b == 0) return 0;
  // A stray continuation byte counts as one, so stepping by the result moves on at every byte but
  // the NUL.
  if (b < 0xC0) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  return 4;
}

bool Utf8IsValidSequence(const u8* p, i32 /*unused*/, i32 n) {
  if (n == 1) return p[0] < 0x80;
  for (i32 k = 1; k < n; ++k)
    if (p[k] < 0x80) return false;  // also stops at a terminator
  return true;
}

u32 Utf8Decode(const u8* p) {
  // Indexed by sequence length: the sum of the marker bits after shifting, taken off in one step.
  // For two bytes it is (0xC0 << 6) + 0x80 = 0x3080. C3 A9 adds up to 0x30C0 + 0xA9 = 0x3169, and
  // minus 0x3080 that is 0xE9.
  static const u32 kOffsets[5] = {0, 0, 0x3080, 0xE2080, 0x3C82080};
  const i32 n = Utf8SequenceLength(p);
  if (n == 0) return 0;
  if (n == 1) return p[0] < 0x80 ? p[0] : 0;
  // Checked byte by byte in order: a terminator inside a cut-short sequence ends the
  // check before anything behind it is read.
  for (i32 k = 1; k < n; ++k)
    if (p[k] < 0x80) return 0;
  u32 v = 0;
  for (i32 k = 0; k < n; ++k) v = (v << 6) + p[k];
  return v - kOffsets[n];
}

// The lead byte carries the top bits, and each following byte six more. 0x20AC becomes E2 82 AC.
// out needs room for four bytes; a refused code point writes nothing.
i32 Utf8Encode(u32 cp, u8* out) {
  if (cp < 0x80) {
    out[0] = static_cast<u8>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<u8>(0xC0 | (cp >> 6));
    out[1] = static_cast<u8>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    if (cp == 0xFFFE || cp == 0xFEFF || cp == 0xFFFF) return 0;
    out[0] = static_cast<u8>(0xE0 | (cp >> 12));
    out[1] = static_cast<u8>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<u8>(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp < 0x110000) {
    out[0] = static_cast<u8>(0xF0 | (cp >> 18));
    out[1] = static_cast<u8>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<u8>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<u8>(0x80 | (cp & 0x3F));
    return 4;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Test configuration.

void TStrSetCollationFolderForTest(const char* folder) {
  std::lock_guard<std::mutex> lock(gCollateMutex);
  gCollateFolder = folder ? folder : "";
  // Deleting the handler unloads its library. Clearing gCollateTried as well is what sends the
  // next Collate back through the load.
  delete gCollateHandler.exchange(nullptr);
  gCollateTried.store(false);
  gCollatePath.clear();
}

bool TStrIsCollationLoaded() { return gCollateHandler.load() != nullptr; }

// Points into gCollatePath, so the text holds only until the next load attempt or folder change.
const char* TStrGetCollationPath() { return gCollatePath.c_str(); }
