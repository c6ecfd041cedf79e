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
  kDamaged,   // the signature, but a damaged header (the reader's damage says what is wrong)
};

// What a walk says of a file that reads short of the length it had as the walk began.
inline constexpr const char* kImageCutWhileRead = "the file was cut short while its header was read";

// What a failed open of a file the name space found says, from the open's errno: the
// file is gone (kMissing) or may not be read (kUnreadable).
TImageHeader ImageOpenFailure(int error);

// The header of the image file `name` (engine file name space), of the format given by
// kind: 'p' PNG, 'j' JPEG, '2' JPEG 2000 (a JP2 file or a bare code stream). However much
// metadata comes before the size, the walk reaches it: it costs a few system calls a
// buffer and ends at the file's own end. For kDamaged, *damage (when asked for) receives
// what is wrong, a clause such as "a segment of its JPEG header runs past the file's end".
TImageHeader ReadImageHeader(const char* name, char kind, u32* width, u32* height, const char** damage = nullptr);
// The same of a file already open, which any thread may read: nothing of the name space
// is used (for one that changed since it was opened: kDamaged).
TImageHeader ReadImageHeader(TFile* file, char kind, u32* width, u32* height, const char** damage = nullptr);
