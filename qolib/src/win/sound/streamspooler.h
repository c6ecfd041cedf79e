// TStreamSpooler: the feeder of a stream. Reads 16-bit PCM from a data source into the
// stream's buffer, keeping its own read position.
#pragma once

#include <memory>

#include "core/base/qotypes.h"

class TSoundDataSource;

class TStreamSpooler {
 public:
  explicit TStreamSpooler(std::shared_ptr<TSoundDataSource> source);
  virtual ~TStreamSpooler();
  TStreamSpooler(const TStreamSpooler&) = delete;
  TStreamSpooler& operator=(const TStreamSpooler&) = delete;

  // Zeroes `bytes` bytes at `dest` and copies data over them; *written counts the data.
  // With `loop` the data starts again from the beginning at its end. False once the end
  // was reached (and not wrapped).
  virtual bool Fill(u32 bytes, void* dest, u32* written, bool loop);
  // Moves to the whole frame at `seconds` (clamped to the data).
  virtual void Seek(f32 seconds);
  virtual f32 GetDuration();
  // Deletes the spooler; nothing for null.
  static void Destroy(TStreamSpooler* spooler) { delete spooler; }
  virtual void Rewind() { Seek(0.0f); }

  u32 GetPosition() const { return mPosition; }

 private:
  std::shared_ptr<TSoundDataSource> mSource;
  u32 mPosition = 0;
};
