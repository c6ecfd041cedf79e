// Secondary buffers of the stand-in on the null backend's virtual clock: cursors,
// looping, locking, notifications, volume, loss.
#include <cmath>
#include <numeric>
#include <set>

#include "dsfixture.h"

namespace {

using DsBuffer = DsTest;

// A ramp of stereo frames: left = i, right = -i.
std::vector<int16_t> Ramp(int frames, int first = 1) {
  // Ramp(3) gives 1, -1, 2, -2, 3, -3. Starting at 1 keeps the first frame from looking like
  // silence, and the opposite signs expose swapped channels.
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i) {
    s.push_back(static_cast<int16_t>(first + i));
    s.push_back(static_cast<int16_t>(-(first + i)));
  }
  return s;
}

// At 4 bytes a frame, 10 ms is 441 frames or 1764 bytes, and 250 ms is 11025 frames. The virtual
// clock moves only when the test advances it, so exact cursor values can be compared. Once
// stopped, the write cursor falls back to the play cursor.
TEST_F(DsBuffer, WriteCursorRunsAheadOnlyWhilePlaying) {
  IDirectSoundBuffer* b = MakeBuffer(44100 * 4, DsFormat(44100, 2));  // one second
  EXPECT_EQ(Cursors(b), std::make_pair(DWORD{0}, DWORD{0}));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  auto [play, write] = Cursors(b);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 441u * 4) << "10 ms ahead";
  QoDsAdvance(250);
  std::tie(play, write) = Cursors(b);
  EXPECT_EQ(play, 11025u * 4);
  EXPECT_EQ(write, (11025u + 441) * 4);
  ASSERT_EQ(b->Stop(), DS_OK);
  std::tie(play, write) = Cursors(b);
  EXPECT_EQ(play, 11025u * 4) << "stop keeps the place";
  EXPECT_EQ(write, play);
  EXPECT_EQ(BufferStatus(b), 0u);
}

// Both buffers hold 4410 frames and the clock moves 6615, so the looping one stands at 6615 - 4410
// = 2205 while the other has run out and dropped its PLAYING bit.
TEST_F(DsBuffer, LoopingWrapsAndOnceStopsAtTheEnd) {
  IDirectSoundBuffer* loop = MakeBuffer(4410 * 4, DsFormat(44100, 2));  // 100 ms
  IDirectSoundBuffer* once = MakeBuffer(4410 * 4, DsFormat(44100, 2));
  ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(BufferStatus(loop), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  EXPECT_EQ(BufferStatus(once), DSBSTATUS_PLAYING);
  QoDsAdvance(150);
  EXPECT_EQ(Cursors(loop).first, 2205u * 4) << "wrapped once";
  EXPECT_EQ(BufferStatus(loop), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  EXPECT_EQ(BufferStatus(once), 0u) << "a buffer played once stops at its end";
  EXPECT_EQ(Cursors(once).first, Cursors(once).second);
}

// Source and output share rate and channel count, so no resampling or scaling may alter a value.
// 150 output frames are 300 samples: 200 from the ramp, then 100 zeros.
TEST_F(DsBuffer, MixReproducesTheSamplesAtFullVolume) {
  QoDsSetCapture(true);
  IDirectSoundBuffer* b = MakeBuffer(100 * 4, DsFormat(44100, 2));
  Write(b, Ramp(100));
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  QoDsAdvanceFrames(150);
  std::vector<int16_t> out = QoDsTakeCapture();
  std::vector<int16_t> expected = Ramp(100);
  expected.resize(300, 0);  // silence after the end
  EXPECT_EQ(out, expected);
}

// The source advances half a frame per output frame, so 1000 and 2000 yield 1000, 1500, 2000. The
// last frame has no successor to blend with and is held at 4000. Each value appears twice because
// mono feeds left and right alike.
TEST_F(DsBuffer, MonoAtHalfRateIsSpreadOverBothChannelsAndTime) {
  QoDsSetCapture(true);
  IDirectSoundBuffer* b = MakeBuffer(4 * 2, DsFormat(22050, 1));
  Write(b, {1000, 2000, 3000, 4000});
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  QoDsAdvanceFrames(8);
  // Every source frame lasts two output frames; the second is half-way to the next.
  std::vector<int16_t> expected = {1000, 1000, 1500, 1500, 2000, 2000, 2500, 2500,
                                   3000, 3000, 3500, 3500, 4000, 4000, 4000, 4000};
  EXPECT_EQ(QoDsTakeCapture(), expected);
}

// Gain is 10^(volume / 2000): -600 gives about 0.501, so 10000 becomes 5012, and -2000 gives 0.1,
// so 1000. At -10000 the result is below one step and comes out as 0.
TEST_F(DsBuffer, VolumeIsHundredthsOfADecibel) {
  struct Case {
    LONG volume;
    int16_t out;
  };
  const Case cases[] = {{0, 10000}, {-600, 5012}, {-2000, 1000}, {-10000, 0}};
  QoDsSetCapture(true);
  for (const Case& c : cases) {
    IDirectSoundBuffer* b = MakeBuffer(4, DsFormat(44100, 2));
    Write(b, {10000, 10000});
    ASSERT_EQ(b->SetVolume(c.volume), DS_OK) << c.volume;
    LONG back = 1;
    ASSERT_EQ(b->GetVolume(&back), DS_OK);
    EXPECT_EQ(back, c.volume);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    QoDsAdvanceFrames(1);
    // Taking the capture also empties it, which is why each case finds exactly one stereo frame.
    std::vector<int16_t> out = QoDsTakeCapture();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0], c.out, 1) << "volume " << c.volume;
    // Released on every turn so that the next case has the mix to itself.
    b->Release();
  }
  IDirectSoundBuffer* b = MakeBuffer(4, DsFormat(44100, 2));
  // The accepted range is -10000 to 0; both ends passed in the table, and these two values lie one
  // step outside.
  EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
  // Without DSBCAPS_CTRLVOLUME even a valid level is refused, with a different error from a bad
  // value.
  IDirectSoundBuffer* fixed = MakeBuffer(4, DsFormat(44100, 2), 0);
  EXPECT_EQ(fixed->SetVolume(-100), DSERR_CONTROLUNAVAIL);
}

// The first frame sums normally: 100 + 23 = 123 and -100 + 7 = -93. In the second, 60000 and
// -60000 must saturate to the 16-bit limits; wrapping around would flip their signs.
TEST_F(DsBuffer, TwoBuffersAddAndClip) {
  QoDsSetCapture(true);
  IDirectSoundBuffer* a = MakeBuffer(8, DsFormat(44100, 2));
  IDirectSoundBuffer* b = MakeBuffer(8, DsFormat(44100, 2));
  Write(a, {100, -100, 30000, -30000});
  Write(b, {23, 7, 30000, -30000});
  ASSERT_EQ(a->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  QoDsAdvanceFrames(2);
  EXPECT_EQ(QoDsTakeCapture(), (std::vector<int16_t>{123, -93, 32767, -32768}));
}

// Eight bytes from offset 12 of a 16-byte buffer split into bytes 12 to 15 and 0 to 3. The two
// fill values show later which region landed where.
TEST_F(DsBuffer, LockReturnsTwoRegionsWhenTheRangeWraps) {
  IDirectSoundBuffer* b = MakeBuffer(16, DsFormat(44100, 2));
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  ASSERT_EQ(b->Lock(12, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(n2, 4u);
  ASSERT_NE(p2, nullptr);
  std::fill_n(static_cast<uint8_t*>(p1), n1, 0x11);
  std::fill_n(static_cast<uint8_t*>(p2), n2, 0x22);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);

  // With DSBLOCK_ENTIREBUFFER the byte count of 0 is ignored, although the same count is an error
  // without the flag. The range starts at 0 and cannot wrap, so the second pointer is null.
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  const uint8_t* all = static_cast<uint8_t*>(p1);
  EXPECT_EQ(n1, 16u);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(all[0], 0x22);
  // Bytes 4 to 11 were outside both regions, so they still hold the zeros of a new buffer.
  EXPECT_EQ(all[4], 0x00);
  EXPECT_EQ(all[12], 0x11);
  ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);

  struct Bad {
    DWORD offset, bytes;
  };
  // An offset equal to the size, an empty range and a range longer than the buffer are all
  // refused.
  for (Bad c : {Bad{16, 4}, Bad{0, 0}, Bad{0, 17}}) {
    EXPECT_EQ(b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM)
        << c.offset << "+" << c.bytes;
  }
  // Unlock takes back pointers into the buffer's own memory, so an address from elsewhere is an
  // error.
  int stray = 0;
  EXPECT_EQ(b->Unlock(&stray, 4, nullptr, 0), DSERR_INVALIDPARAM);
}

// After 100 ms the write cursor is at 4410 + 441 = 4851 frames, or 19404 bytes. The lock starts
// there instead of at the given offset 0, so the regions are 156996 and 19404 bytes. Reading the
// cursor after the lock is fine because the clock has not moved.
TEST_F(DsBuffer, LockFromTheWriteCursor) {
  IDirectSoundBuffer* b = MakeBuffer(44100 * 4, DsFormat(44100, 2));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  QoDsAdvance(100);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  ASSERT_EQ(b->Lock(0, 44100 * 4, &p1, &n1, &p2, &n2, DSBLOCK_FROMWRITECURSOR), DS_OK);
  EXPECT_EQ(n2, Cursors(b).second) << "the second region runs from 0 to the write cursor";
  EXPECT_EQ(n1 + n2, 44100u * 4);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
}

// A multiset keeps repeated signals visible, where a set would hide an event fired twice. It is
// global because the hook is a plain function pointer with no context argument, so the test clears
// it first.
std::multiset<intptr_t> gSignalled;
void RecordSignal(HANDLE event) { gSignalled.insert(reinterpret_cast<intptr_t>(event)); }

// The handles are just the numbers 1 to 3, which the hook records. Offset 2000 is frame 500: 499
// frames signal nothing and one more fires event 2. Another 500 wrap the cursor to 0 and fire
// event 1, which starting at 0 did not do. Stop fires event 3.
TEST_F(DsBuffer, NotificationsFireWhenTheCursorReachesThem) {
  gSignalled.clear();
  QoDsSetEventHook(&RecordSignal);
  IDirectSoundBuffer* b = MakeBuffer(1000 * 4, DsFormat(44100, 2));
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
  DSBPOSITIONNOTIFY pos[3] = {{0, reinterpret_cast<HANDLE>(1)},
                              {2000, reinterpret_cast<HANDLE>(2)},
                              {DSBPN_OFFSETSTOP, reinterpret_cast<HANDLE>(3)}};
  ASSERT_EQ(notify->SetNotificationPositions(3, pos), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(notify->SetNotificationPositions(3, pos), DSERR_INVALIDCALL) << "only when stopped";

  QoDsAdvanceFrames(499);
  EXPECT_TRUE(gSignalled.empty());
  QoDsAdvanceFrames(1);
  EXPECT_EQ(gSignalled, (std::multiset<intptr_t>{2}));
  QoDsAdvanceFrames(500);
  EXPECT_EQ(gSignalled, (std::multiset<intptr_t>{1, 2}));
  ASSERT_EQ(b->Stop(), DS_OK);
  EXPECT_EQ(gSignalled, (std::multiset<intptr_t>{1, 2, 3}));
  notify->Release();

  // The buffer is 4000 bytes long, so the last valid offset is 3999 and 4000 is already outside.
  DSBPOSITIONNOTIFY outside = {4000, nullptr};
  ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
  EXPECT_EQ(notify->SetNotificationPositions(1, &outside), DSERR_INVALIDPARAM);
  notify->Release();
  // The notify interface is offered only to a buffer created with DSBCAPS_CTRLPOSITIONNOTIFY.
  IDirectSoundBuffer* plain = MakeBuffer(16, DsFormat(44100, 2), DSBCAPS_CTRLVOLUME);
  EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)),
            DSERR_NOINTERFACE);
}

// QueryInterface raises the common count from 1 to 2. Releasing through the buffer pointer leaves
// 1, and releasing through the notify pointer reaches 0 and destroys the buffer, so neither
// pointer may be used after that.
TEST_F(DsBuffer, NotifyInterfaceSharesTheBuffersCount) {
  IDirectSoundBuffer* b = MakeBuffer(16, DsFormat(44100, 2));
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
  EXPECT_EQ(b->Release(), 1u);
  EXPECT_EQ(QoDsGetBuffers().size(), 1u) << "the notify interface keeps the buffer";
  EXPECT_EQ(notify->Release(), 0u);
  EXPECT_TRUE(QoDsGetBuffers().empty());
}

// Losing the buffer clears PLAYING and LOOPING as well as setting BUFFERLOST. Restore brings back
// the memory but neither the old samples nor playback, so a caller must refill the buffer and
// start it again.
TEST_F(DsBuffer, LostBufferRefusesPlayAndLockUntilRestored) {
  IDirectSoundBuffer* b = MakeBuffer(16, DsFormat(44100, 2));
  Write(b, Ramp(4));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  QoDsLoseBuffers();
  EXPECT_EQ(BufferStatus(b), DSBSTATUS_BUFFERLOST);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  EXPECT_EQ(b->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
  // The injected error applies to one call: the first Restore fails and leaves the buffer lost,
  // the second succeeds.
  QoDsFailCall(kQoDsCallRestore, DSERR_BUFFERLOST);
  EXPECT_EQ(b->Restore(), DSERR_BUFFERLOST);
  EXPECT_EQ(BufferStatus(b), DSBSTATUS_BUFFERLOST);
  ASSERT_EQ(b->Restore(), DS_OK);
  EXPECT_EQ(BufferStatus(b), 0u);
  ASSERT_EQ(b->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
  const auto* bytes = static_cast<const uint8_t*>(p1);
  // The bytes are unsigned, so their sum is 0 exactly when each of them is 0.
  EXPECT_EQ(std::accumulate(bytes, bytes + n1, 0), 0) << "restored content is silence";
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
}

TEST_F(DsBuffer, InjectedFailuresChangeNothing) {
  IDirectSoundBuffer* b = MakeBuffer(16, DsFormat(44100, 2));
  QoDsFailCall(kQoDsCallPlay, DSERR_GENERIC);
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_GENERIC);
  EXPECT_EQ(BufferStatus(b), 0u);
  // A count of -1 makes the failure repeat until QoDsClearFailures. The marker value 7 must
  // survive both failing calls, which shows that the output is not written on error.
  QoDsFailCall(kQoDsCallGetCurrentPosition, DSERR_GENERIC, -1);
  DWORD play = 7;
  EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DSERR_GENERIC);
  EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DSERR_GENERIC) << "until cleared";
  EXPECT_EQ(play, 7u);
  QoDsClearFailures();
  EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_EQ(play, 0u);
}

// Byte 22 lies inside frame 5, which starts at 5 * 4 = 20, so the position is rounded down. The
// buffer's size, 64, is refused rather than wrapped to 0.
TEST_F(DsBuffer, SetCurrentPositionAlignsToFrames) {
  IDirectSoundBuffer* b = MakeBuffer(64, DsFormat(44100, 2));
  ASSERT_EQ(b->SetCurrentPosition(22), DS_OK);
  EXPECT_EQ(Cursors(b).first, 20u);
  EXPECT_EQ(b->SetCurrentPosition(64), DSERR_INVALIDPARAM);
}

}  // namespace
