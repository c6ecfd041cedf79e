// The decoder's data callbacks: over a file held in memory, or over an engine file.
#pragma once

// The header's own stdio callbacks are not used.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "core/base/qotypes.h"

struct TOggMemoryFile {
  u8* mData;  // owned (new[])
  u32 mSize;
  u32 mPosition;
};

// The datasource is a TOggMemoryFile*; closing frees it and its bytes.
extern const ov_callbacks kOggMemoryCallbacks;
// The datasource is a TFile*; closing closes and deletes it.
extern const ov_callbacks kOggFileCallbacks;
