// The size an image file declares, read from its header alone: texture loading refuses
// an image too large for what was asked before any of it is decoded.
#pragma once

#include "core/base/qotypes.h"

class TFile;

enum class TImageHeader {
  kRead,      // a PNG, JPEG or JPEG 2000 header, its size given
  kMissing,   // the file cannot be opened
  kNotImage,  // not of the format its name gives (no signature of it)
  kDamaged,   // the signature, but no size where it belongs
};

// The header of the image file `name` (engine file name space), of the format given by
// kind: 'p' PNG, 'j' JPEG, '2' JPEG 2000 (a JP2 file or a bare code stream).
TImageHeader ReadImageHeader(const char* name, char kind, u32* width, u32* height);
// The same of a file already open, which any thread may read: nothing of the name space
// is used.
TImageHeader ReadImageHeader(TFile* file, char kind, u32* width, u32* height);
