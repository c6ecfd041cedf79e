// TStreamNotify: what a stream tells, on the main thread, that the sound it stands for
// has finished on it.
#pragma once

class TSoundStream;

class TStreamNotify {
 public:
  virtual ~TStreamNotify() = default;
  virtual void Notify(TSoundStream* stream) = 0;
};
