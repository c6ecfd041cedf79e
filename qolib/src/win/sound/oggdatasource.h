// TOggDataSource: an Ogg Vorbis file decoded on demand, held in memory or read through
// the engine's file layer; and its builder, registered under "ogg".
#pragma once

#include "win/sound/sounddatasource.h"

struct OggVorbis_File;
class TFile;

class TOggDataSource : public TSoundDataSource {
 public:
  // A file larger than this is read from the file layer even when memory was asked for.
  static constexpr u32 kMaxInMemoryBytes = 64u << 20;

  TOggDataSource();
  ~TOggDataSource() override;
  TOggDataSource(const TOggDataSource&) = delete;
  TOggDataSource& operator=(const TOggDataSource&) = delete;

  // Opens `file`, else `file` + ".ogg". False when neither is found (silently) or the
  // data is not Ogg Vorbis (logged).
  virtual bool Open(TStr file, bool stream);

  u32 Read(void* dest, u32 byteOffset, u32 bytes) override;
  u64 GetByteLength() override { return mByteLength; }
  u32 GetSampleRate() override { return mSampleRate; }
  u32 GetChannels() override { return mChannels; }
  f64 GetDuration() override { return mDuration; }

 private:
  // Decodes up to `bytes` (whole frames); 0 at the end or on broken data. Holes in the
  // data are skipped; no error is ever counted as data.
  long Decode(char* dest, u32 bytes);
  // Decodes one frame and copies `bytes` of it from `skip` on; the count copied.
  u32 DecodePartOfFrame(char* dest, u32 skip, u32 bytes);
  void Close();
  // After a read that gave less than asked: whether the file failed (then said once).
  void NoteFailure();

  u32 mSampleRate = 0;
  u32 mChannels = 0;
  f64 mDuration = 0.0;
  u64 mByteLength = 0;
  OggVorbis_File* mVorbisFile = nullptr;
  u32 mReadOffset = 0;
  // The decoder stands past mReadOffset (a read ended inside a frame): seek next time.
  bool mDecoderAhead = false;
  TFile* mStreamed = nullptr;  // the file the decoder reads while it plays (it owns it)
  TStr mName;
};

class TOggDataSourceBuilder : public TSoundDataSourceBuilder {
 public:
  // Short sounds (and every sound with "keepogguncompressed") are decoded into memory
  // when memory was asked for; longer ones stay compressed.
  std::shared_ptr<TSoundDataSource> Build(TStr file, bool stream) override;
};

// Registers the Ogg builder under "ogg" (the platform does at start-up).
void RegisterOggDataSource();
