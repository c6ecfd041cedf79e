#include "win/sound/oggdatasource.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "core/base/log.h"
#include "core/base/settingsstore.h"
#include "core/files/tfile.h"
#include "win/sound/memdatasource.h"
#include "win/sound/oggcallbacks.h"
#include "win/sound/soundlock.h"
#include "win/sound/soundplatform.h"

namespace {

// Consecutive holes after which the data counts as broken.
constexpr int kMaxHoles = 64;

TOggDataSourceBuilder gOggBuilder;

// Loads an open file whole; null when it is too large (the caller streams it instead).
TOggMemoryFile* LoadWhole(TFile* f) {
  const i32 size = f->Length();
  FileSeek(f, 0, kSeekStart);
  if (size < 0 || static_cast<u32>(size) > TOggDataSource::kMaxInMemoryBytes) return nullptr;
  u8* data = new (std::nothrow) u8[size > 0 ? size : 1];
  if (!data) return nullptr;
  const i32 got = size > 0 ? FileRead(f, data, size) : 0;
  if (FileFailure(f)) {
    delete[] data;
    return nullptr;
  }
  return new TOggMemoryFile{data, static_cast<u32>(got > 0 ? got : 0), 0};
}

}  // namespace

TOggDataSource::TOggDataSource() = default;

TOggDataSource::~TOggDataSource() { Close(); }

void TOggDataSource::Close() {
  if (!mVorbisFile) return;
  ov_clear(mVorbisFile);  // closes the data through its callback
  delete mVorbisFile;
  mVorbisFile = nullptr;
  mStreamed = nullptr;
}

void TOggDataSource::NoteFailure() {
  const char* why = mStreamed ? FileFailure(mStreamed) : nullptr;
  if (!why || !mFailure.empty()) return;
  mFailure = why;
  LogPrintf("Sound %s stopped before its end: %s", mName.CStr(), why);
}

bool TOggDataSource::Open(TStr file, bool stream) {
  Close();
  mVorbisFile = new OggVorbis_File();
  TFile* f = FileOpen(file.CStr(), kFileReadBinary);
  if (!f) f = FileOpen((file + ".ogg").CStr(), kFileReadBinary);
  if (!f) {
    delete mVorbisFile;
    mVorbisFile = nullptr;
    return false;
  }
  mName = file;
  mFailure.clear();
  TOggMemoryFile* memory = stream ? nullptr : LoadWhole(f);
  int opened;
  if (memory) {
    FileClose(f);
    f = nullptr;
    opened = ov_open_callbacks(memory, mVorbisFile, nullptr, 0, kOggMemoryCallbacks);
  } else {
    opened = ov_open_callbacks(f, mVorbisFile, nullptr, 0, kOggFileCallbacks);
  }
  vorbis_info* info = opened == 0 ? ov_info(mVorbisFile, -1) : nullptr;
  const ogg_int64_t frames = info ? ov_pcm_total(mVorbisFile, -1) : -1;
  const bool usable = info && info->channels > 0 && info->rate > 0 && frames >= 0 &&
                      static_cast<u64>(frames) <= (UINT64_MAX / 2) / static_cast<u64>(info->channels);
  if (!usable) {
    if (const char* why = f ? FileFailure(f) : nullptr)
      LogPrintf("Sound %s cannot be read: %s", file.CStr(), why);
    else
      LogPrintf("OGG file could not be opened");
    if (opened == 0) {
      Close();  // the decoder owns the data now
    } else {
      // A refused open leaves the data with us.
      delete mVorbisFile;
      mVorbisFile = nullptr;
      if (memory) kOggMemoryCallbacks.close_func(memory);
      if (f) FileClose(f);
    }
    return false;
  }
  mStreamed = f;
  mSampleRate = static_cast<u32>(info->rate);
  mChannels = static_cast<u32>(info->channels);
  mDuration = ov_time_total(mVorbisFile, -1);
  mByteLength = static_cast<u64>(frames) * mChannels * 2;
  ov_pcm_seek(mVorbisFile, 0);
  mReadOffset = 0;
  return true;
}

long TOggDataSource::Decode(char* dest, u32 bytes) {
  int holes = 0;
  for (;;) {
    int bitstream = 0;
    const long got = ov_read(mVorbisFile, dest, static_cast<int>(bytes), 0, 2, 1, &bitstream);
    if (got == OV_HOLE && ++holes <= kMaxHoles) continue;  // a gap in the data: go on after it
    if (got <= 0) return 0;                                  // the end, or broken data
    // A chained stream whose channel count changes cannot go on in this format.
    vorbis_info* info = ov_info(mVorbisFile, bitstream);
    if (!info || static_cast<u32>(info->channels) != mChannels) {
      std::memset(dest, 0, static_cast<size_t>(got));  // not ours to deliver
      return 0;
    }
    return got;
  }
}

u32 TOggDataSource::DecodePartOfFrame(char* dest, u32 skip, u32 bytes) {
  // The decoder hands out whole frames only.
  const u32 frameBytes = 2 * mChannels;
  char frame[2 * 255];
  u32 have = 0;
  while (have < frameBytes) {
    const long got = Decode(frame + have, frameBytes - have);
    if (got <= 0) return 0;
    have += static_cast<u32>(got);
  }
  const u32 n = frameBytes - skip < bytes ? frameBytes - skip : bytes;
  std::memcpy(dest, frame + skip, n);
  return n;
}

u32 TOggDataSource::Read(void* dest, u32 byteOffset, u32 bytes) {
  TSoundLock lock;
  if (!mVorbisFile || bytes == 0) return 0;
  const u32 frameBytes = 2 * mChannels;
  char* out = static_cast<char*>(dest);
  u32 delivered = 0;
  if (byteOffset != mReadOffset || mDecoderAhead) {
    mReadOffset = byteOffset;
    mDecoderAhead = false;
    if (ov_pcm_seek(mVorbisFile, byteOffset / frameBytes) != 0) return 0;
    // An offset inside a frame starts that far into it.
    if (const u32 skip = byteOffset % frameBytes) {
      delivered = DecodePartOfFrame(out, skip, bytes);
      if (delivered == 0) return 0;
      mDecoderAhead = skip + delivered < frameBytes;
    }
  }
  while (delivered < bytes && !mDecoderAhead) {
    const u32 left = bytes - delivered;
    if (left < frameBytes) {
      const u32 got = DecodePartOfFrame(out + delivered, 0, left);
      delivered += got;
      mDecoderAhead = got > 0;  // the rest of that frame has been decoded too
      break;
    }
    const u32 ask = left < 0x40000000u ? left / frameBytes * frameBytes : 0x40000000u;
    const long got = Decode(out + delivered, ask);
    if (got <= 0) break;
    delivered += static_cast<u32>(got);
  }
  mReadOffset += delivered;
  if (delivered < bytes) NoteFailure();
  return delivered;
}

std::shared_ptr<TSoundDataSource> TOggDataSourceBuilder::Build(TStr file, bool stream) {
  auto ogg = std::make_shared<TOggDataSource>();
  if (!ogg->Open(file, stream)) return nullptr;
  if (stream) return ogg;
  const bool decode = ogg->GetDuration() < 2.0 || IsEnabled("keepogguncompressed");
  if (decode && ogg->GetByteLength() <= TMemDataSource::kMaxBytes) {
    auto decoded = std::make_shared<TMemDataSource>(ogg);
    // A decode its file failed under is not the sound: nothing of it is kept.
    return ogg->GetFailure().empty() ? decoded : nullptr;
  }
  return ogg;
}

void RegisterOggDataSource() { TSoundDataSourceBuilder::Register("ogg", &gOggBuilder); }
