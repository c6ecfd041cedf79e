// TStr: the engine string. A handle to a shared, reference-counted,
// NUL-terminated 8-bit buffer; UTF-8 where it matters, bytes otherwise.
//
// Positions and counts are i32 byte offsets; "not found" is -1. Every operation accepts
// the null handle as the empty string. Reference counts are plain integers: a TStr and
// every handle sharing its representation must stay on one thread at a time.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <iosfwd>

#include "core/base/qotypes.h"

// Search and replace flags (bit values, combinable).
enum : i32 {
  kStrIgnoreCase = 1,  // compare both sides through toupper
  kStrReplaceAll = 2,  // Replace: every occurrence
  kStrReverse = 4,     // Find, FindChar: search backwards
};

// The shared representation.
struct TStrRep {
  char* mBuffer;    // the bytes, always NUL-terminated
  i32 mRefCount;    // handles pointing here; starts at 1
  i32 mCapacity;    // size of mBuffer in bytes, terminator included
};

class TStr {
 public:
  // --- construction, release, access ---
  constexpr TStr() : mRep(nullptr) {}
  TStr(const char* s);             // copy of s (capacity strlen + 1; null s: empty 16-byte buffer)
  TStr(const char* data, i32 n);   // exactly n bytes, terminated; capacity max(n + 1, 16)
  TStr(const TStr& other);         // shares the representation
  TStr(TStr&& other) noexcept;     // takes the representation; other becomes null
  ~TStr();

  TStr& operator=(const TStr& other);
  TStr& operator=(TStr&& other) noexcept;
  TStr& operator=(const char* s);  // builds first, then releases (self text is safe)

  i32 Length() const;              // bytes up to the NUL; 0 for null
  const char* CStr() const;        // the bytes; the static "" for null
  bool IsEmpty() const { return Length() == 0; }
  char CharAt(i32 i) const;        // 0 when i is not below the length (unsigned compare)
  i32 ToInt() const;               // strtol base 10, saturating; 0 for null
  f32 ToFloat() const;             // atof as a 32-bit float; 0 for null

  // --- comparison ---
  // Negative, zero or positive for this against other: same representation 0; null
  // against non-empty -1 / 1; otherwise the sign of Collate(this, other).
  i32 Compare(const TStr& other) const;
  bool operator==(const TStr& o) const { return Compare(o) == 0; }
  bool operator!=(const TStr& o) const { return Compare(o) != 0; }
  bool operator<(const TStr& o) const { return Compare(o) < 0; }
  bool operator>(const TStr& o) const { return Compare(o) > 0; }
  bool operator<=(const TStr& o) const { return Compare(o) <= 0; }
  bool operator>=(const TStr& o) const { return Compare(o) >= 0; }

  // Collation of two NUL-terminated texts: the locale library's qoCollate when
  // "<executable folder>/qolocale.so" exists and exports it (tried once per process),
  // else unsigned byte order returning -1, 0 or 1.
  static int Collate(const char* a, const char* b);

  // --- searching ---
  i32 FindChar(char c, i32 flags = 0, i32 start = 0) const;
  i32 Find(const TStr& sub, i32 flags = 0, i32 start = 0) const;
  i32 FindFirstOf(const TStr& set, i32 start = 0) const;     // length when none
  i32 FindFirstNotOf(const TStr& set, i32 start = 0) const;  // length when none

  // --- building new strings ---
  TStr operator+(const TStr& other) const;
  TStr operator+(const char* other) const { return *this + TStr(other); }
  TStr operator+(char c) const;
  // count -1 (or any negative count): to the end; clamped to the end; start at or past
  // the end, negative start, or count 0: empty.
  TStr Substr(i32 start, i32 count = -1) const;
  static TStr Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  static TStr FormatV(const char* fmt, va_list args);
  static TStr FromCodePoint(u32 cp);  // UTF-8 of one code point; empty when refused

  // --- changing in place (each makes the representation private first) ---
  void MakeUnique();
  TStr& Append(const TStr& other);
  TStr& Append(const char* data, i32 n);
  TStr& Append(char c);
  TStr& operator+=(const TStr& other) { return Append(other); }
  TStr& operator+=(const char* s) { return Append(TStr(s)); }
  TStr& operator+=(char c) { return Append(c); }
  // Copies n bytes to pos (-1 = at the current end); grows by doubling; writes a NUL
  // behind them only when terminate is set; returns pos + n.
  i32 WriteAt(i32 pos, const char* data, i32 n, bool terminate);
  // Removes count bytes at pos (-1 or past the end: to the end); nothing when pos is at
  // or past the end or negative.
  TStr& Erase(i32 pos, i32 count = -1);
  // Replaces the first (or with kStrReplaceAll every) occurrence of find at or after
  // start. An empty find changes nothing.
  TStr& Replace(const TStr& find, const TStr& with, i32 flags = 0, i32 start = 0);
  TStr& ToLower();
  TStr& ToUpper();
  void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void Reserve(i32 n);
  void SetCapacity(i32 n);

  // --- inspection (tests and diagnostics) ---
  i32 Capacity() const { return mRep ? mRep->mCapacity : 0; }
  i32 RefCount() const { return mRep ? mRep->mRefCount : 0; }
  bool IsNull() const { return mRep == nullptr; }
  bool SharesWith(const TStr& o) const { return mRep == o.mRep; }

 private:
  static TStrRep* NewRep(i32 capacity);
  void Release();
  void Grow(i32 capacity);  // private representation of exactly `capacity` (>= current)

  TStrRep* mRep;
};

inline TStr operator+(const char* a, const TStr& b) { return TStr(a) + b; }

// Writes the bytes (test messages and diagnostics).
std::ostream& operator<<(std::ostream& out, const TStr& s);

// Hash of the bytes, for unordered containers.
struct TStrHash {
  size_t operator()(const TStr& s) const;
};

// --- UTF-8 helpers (free functions on byte pointers) ---

// From the lead byte: 0 for NUL; 1 below 0xC0; 2 below 0xE0; 3 below 0xF0; else 4.
i32 Utf8SequenceLength(const u8* p);
// n 1: the byte is below 0x80; otherwise the n - 1 bytes after the lead are all >= 0x80
// (stops, false, at a terminator).
bool Utf8IsValidSequence(const u8* p, i32 unused, i32 n);
// Code point of the sequence at p; 0 for NUL, a stray continuation byte or a sequence
// cut short (never reads past a terminator).
u32 Utf8Decode(const u8* p);
// Writes 0 to 4 bytes to out, returns the count (0 for 0xFFFE, 0xFEFF, 0xFFFF and
// from 0x110000 on).
i32 Utf8Encode(u32 cp, u8* out);
