// The size an image file declares, read from its header alone: texture loading refuses
// an image too large for what was asked before any of it is decoded.
#pragma once

#include "core/base/qotypes.h"

class TFile;

enum class TImageHeader {
  kRead,      // a PNG, JPEG or JPEG 2000 header, its size given
  kMissing,   // no file of that name
  kUnreadable,  // the name finds a file that cannot be opened: errno says why (permission, ...)
  kNotImage,  // not of the format its name gives (no signature of it)
  kDamaged,   // the signature, but no size where it belongs
  kTooLong,   // damaged: the header does not end within kMaxImageHeaderBytes
};

// How far into a file an image's header may run: a JPEG's frame, a JP2 file's code-stream
// box and a code stream's main header must all start within it. Genuine metadata (EXIF,
// colour profiles, XML boxes) is far smaller; past it, a file of fill bytes or empty
// segments costs its reader a walk for nothing.
constexpr u64 kMaxImageHeaderBytes = 8ull << 20;

// What a failed open of a file the name space found says, from the open's errno: the
// file is gone (kMissing) or may not be read (kUnreadable).
TImageHeader ImageOpenFailure(int error);

// The header of the image file `name` (engine file name space), of the format given by
// kind: 'p' PNG, 'j' JPEG, '2' JPEG 2000 (a JP2 file or a bare code stream). A header
// refused as too long is logged with its reason.
TImageHeader ReadImageHeader(const char* name, char kind, u32* width, u32* height);
// The same of a file already open, which any thread may read: nothing of the name space
// is used (for one that changed since it was opened: kDamaged).
TImageHeader ReadImageHeader(TFile* file, char kind, u32* width, u32* height);
