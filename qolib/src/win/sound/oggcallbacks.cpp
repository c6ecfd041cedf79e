/*
 * Feeds libvorbisfile from two kinds of source through tables of the same four functions: read,
 * seek, close and tell. The memory set works on a TOggMemoryFile, whose mPosition carries the
 * state between calls; the engine set leaves the position to the TFile. Both reads count in whole
 * elements, as fread does.
 */
#include "win/sound/oggcallbacks.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/files/tfile.h"

namespace {

size_t MemRead(void* ptr, size_t size, size_t count, void* source) {
  auto* f = static_cast<TOggMemoryFile*>(source);
  if (size == 0) return 0;
  // Cannot wrap: MemSeek keeps mPosition within 0..mSize, and a read adds no more than what is
  // left.
  const size_t left = f->mSize - f->mPosition;
  // Dividing avoids an overflow of count * size. With 10 bytes left and size 4, 2 elements (8
  // bytes) are copied.
  size_t elements = count < left / size ? count : left / size;
  const size_t n = elements * size;
  std::memcpy(ptr, f->mData + f->mPosition, n);
  f->mPosition += static_cast<u32>(n);
  return elements;
}

int MemSeek(void* source, ogg_int64_t offset, int origin) {
  auto* f = static_cast<TOggMemoryFile*>(source);
  ogg_int64_t base;
  switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = f->mPosition; break;
    case SEEK_END: base = f->mSize; break;
    default: return -1;
  }
  ogg_int64_t to = base + offset;
  if (to < 0) to = 0;
  if (to > f->mSize) to = f->mSize;
  f->mPosition = static_cast<u32>(to);
  return 0;
}

int MemClose(void* source) {
  auto* f = static_cast<TOggMemoryFile*>(source);
  delete[] f->mData;
  delete f;
  return 0;
}

long MemTell(void* source) { return static_cast<long>(static_cast<TOggMemoryFile*>(source)->mPosition); }

size_t FileReadCb(void* ptr, size_t size, size_t count, void* source) {
  auto* f = static_cast<TFile*>(source);
  if (size == 0 || size > INT_MAX) return 0;
  const size_t most = static_cast<size_t>(INT_MAX) / size;
  // FileRead takes an i32 length, so the request is cut to the whole elements that fit in INT_MAX.
  const size_t ask = (count < most ? count : most) * size;
  const i32 got = FileRead(f, static_cast<u8*>(ptr), static_cast<i32>(ask));
  if (got <= 0) {
    // The decoder tells a failed read from the end by errno.
    if (FileFailure(f)) errno = EIO;
    return 0;
  }
  // Only whole elements count; the bytes of a partial one are read again next time.
  const i32 partial = static_cast<i32>(static_cast<size_t>(got) % size);
  // For example, 10 bytes read with size 4 step back 2 and report 2 elements.
  if (partial > 0) FileSeek(f, -partial, kSeekCurrent);
  return static_cast<size_t>(got) / size;
}

int FileSeekCb(void* source, ogg_int64_t offset, int origin) {
  // FileSeek takes an i32 offset; the cast below would change a wider one.
  if (offset < INT_MIN || offset > INT_MAX) return -1;
  i32 engineOrigin;
  switch (origin) {
    case SEEK_SET: engineOrigin = kSeekStart; break;
    case SEEK_CUR: engineOrigin = kSeekCurrent; break;
    case SEEK_END: engineOrigin = kSeekEnd; break;
    default: return -1;
  }
  TFile* f = static_cast<TFile*>(source);
  if (FileFailure(f)) return -1;
  FileSeek(f, static_cast<i32>(offset), engineOrigin);
  return 0;
}

int FileCloseCb(void* source) {
  FileClose(static_cast<TFile*>(source));
  return 0;
}

long FileTellCb(void* source) { return FileTell(static_cast<TFile*>(source)); }

}  // namespace

const ov_callbacks kOggMemoryCallbacks = {&MemRead, &MemSeek, &MemClose, &MemTell};
const ov_callbacks kOggFileCallbacks = {&FileReadCb, &FileSeekCb, &FileCloseCb, &FileTellCb};
