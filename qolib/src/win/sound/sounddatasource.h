// TSoundDataSource: a sound as decoded PCM (signed 16-bit little-endian, channels
// interleaved, addressed by byte offset), and the registry of builders that choose a
// source by a file's extension.
#pragma once

#include <memory>
#include <string>

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

class TSoundDataSource {
 public:
  virtual ~TSoundDataSource() = default;
  // Copies up to `bytes` bytes from `byteOffset` into dest; fewer only at the end.
  virtual u32 Read(void* dest, u32 byteOffset, u32 bytes) = 0;
  virtual u64 GetByteLength() = 0;
  virtual u32 GetSampleRate() = 0;
  virtual u32 GetChannels() = 0;
  virtual f64 GetDuration() = 0;
  // Why Read gave less than asked before the end: the sound's file failed to read (its
  // pack changed on disk). Empty while reads only end.
  const std::string& GetFailure() const { return mFailure; }

  // Builds a source for `file` (stream: read from the file layer while playing; else
  // load it into memory first). Null when no file is found.
  static std::shared_ptr<TSoundDataSource> Create(TStr file, bool stream);

 protected:
  std::string mFailure;
};

class TSoundDataSourceBuilder {
 public:
  virtual ~TSoundDataSourceBuilder() = default;
  // Null on failure.
  virtual std::shared_ptr<TSoundDataSource> Build(TStr file, bool stream) = 0;

  // registry[extension] = builder (not owned; replaces an earlier entry). Null removes.
  static void Register(TStr extension, TSoundDataSourceBuilder* builder);
};
