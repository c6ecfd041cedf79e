// Slow textures decoded on a worker thread beside the thread that loads them, so a
// decode of seconds never holds that thread. Only where the loading thread asks for it
// (TSlowTexturesAside); elsewhere every texture is decoded as it loads. The texture is
// made at once without pixels; its decode is handed over on the loading thread
// (FinishTextureDecodes), or dropped there when the texture has gone meanwhile.
#pragma once

#include <cstddef>
#include <thread>

#include "core/base/qotypes.h"
#include "core/graphics/codecs/textureimage.h"
#include "core/graphics/codecs/textureproblem.h"

class TTextureData;

// While one lives, slow textures load without their pixels (only their headers are read)
// and are decoded on the worker, which reads their file, pack entry or memory block itself.
class TSlowTexturesAside {
 public:
  TSlowTexturesAside();
  ~TSlowTexturesAside();
  TSlowTexturesAside(const TSlowTexturesAside&) = delete;
  TSlowTexturesAside& operator=(const TSlowTexturesAside&) = delete;
};
bool SlowTexturesGoAside();

// Queues the decode of a loaded texture's image, taking its names and charge from `image`.
void DecodeTextureAside(TTextureData* data, TTextureDecodePlan plan, u8 flags, TTextureImage* image);
// Fills every texture whose decode ended and drops the decodes of textures gone; the
// count filled or failed.
size_t FinishTextureDecodes();
// Whether the data waits for its decode; why its decode failed (null when it did not).
bool IsTextureDecoding(const TTextureData* data);
const TTextureFailure* GetTextureDecodeFailure(const TTextureData* data);
// The texture's data goes: a decode under way is dropped, its charge given back.
void ForgetTextureDecode(const TTextureData* data);

// Blocks until the worker has no decode queued or under way (then FinishTextureDecodes
// hands them all over); no TTextureDecodeHold may live.
void WaitForTextureDecodes();
// How many decodes the worker has done, and its thread.
u64 GetTextureDecodesDone();
std::thread::id GetTextureDecodeThread();
// While one lives, the worker starts no decode (one under way ends).
class TTextureDecodeHold {
 public:
  TTextureDecodeHold();
  ~TTextureDecodeHold();
  TTextureDecodeHold(const TTextureDecodeHold&) = delete;
  TTextureDecodeHold& operator=(const TTextureDecodeHold&) = delete;
};
