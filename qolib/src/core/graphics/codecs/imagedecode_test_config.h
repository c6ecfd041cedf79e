// Test view of the image readers: how many images they started to decode. Not for
// engine code.
#pragma once

#include "core/base/qotypes.h"

u64 QoImageDecodeCount();
// Called on the decoding thread as each image's data begins to be decoded (its buffer
// allocated, its data not yet read), so a test can hold a decode mid-way; null: none.
void QoSetImageDecodeHook(void (*hook)());
