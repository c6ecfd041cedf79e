// Streams on the virtual clock: buffer sizes, the refill state machine and its drain,
// playing once, queueing, volume and position.
#include <cmath>
#include <limits>

#include "dsfixture.h"
#include "platform/dsound/dsound_test_config.h"
#include "soundfixture.h"
#include "win/sound/soundevent.h"
#include "win/sound/soundstream.h"
#include "win/sound/streamspooler.h"

namespace {

// Notes the virtual time of each finish, so a test can count them. Tests share its ownership with
// the stream, which lets them read the list after the stream has gone.
class RecordingNotify : public TStreamNotify {
 public:
  void Notify(TSoundStream*) override { mTimes.push_back(SoundTest::Now()); }
  std::vector<u32> mTimes;
};

using SoundStream = SoundTest;

// Sizes between the limits are rounded up to a multiple of eight. The limits 4 and 0x0FFFFFFF are
// not multiples of eight themselves, so they must come out unrounded.
TEST(SoundStreamSize, BufferSizeRoundsUpToEightBytesWithinDirectSoundLimits) {
  struct Case {
    u32 bytesPerSecond;
    f32 seconds;
    u32 expected;
  };
  const Case cases[] = {
      {176400, 2.0f, 352800},   // 44100 Hz stereo: two halves of one second
      {44100, 0.001f, 48},      // 44.1 + 0.5 truncated to 44, rounded up to 48
      {44100, 0.0f, 4},         // nothing: the smallest buffer
      {176400, -1.0f, 4},       // a negative length too
      {176400, std::numeric_limits<f32>::quiet_NaN(), 4},
      {176400, 10000.0f, 0x0FFFFFFF},  // capped at the largest buffer
      {88200, 1.0f, 88200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TSoundStream::BufferSizeFor(c.bytesPerSecond, c.seconds), c.expected)
        << c.bytesPerSecond << " B/s for " << c.seconds << " s";
  }
}

// The line is (volume - 1) * 5000: 0.25 gives -3750 and 0.001 gives -4995. Exactly 0 jumps to
// -10000, whereas a negative volume stops at the line's lower end, -5000. Above 1 the result stays
// 0.
TEST(SoundStreamVolume, VolumeMapsLinearlyOntoHalfTheAttenuationRange) {
  struct Case {
    f32 volume;
    i32 attenuation;
  };
  const Case cases[] = {{1.0f, 0},      {0.5f, -2500},   {0.0f, -10000}, {-0.5f, -5000},
                        {2.0f, 0},      {0.001f, -4995}, {0.25f, -3750}};
  for (const Case& c : cases) {
    EXPECT_EQ(TSoundStream::AttenuationOf(c.volume), c.attenuation) << "volume " << c.volume;
  }
}

TEST_F(SoundStream, CreateBufferMakesTheDirectSoundBufferOfThatSize) {
  ASSERT_TRUE(StartManager());
  auto notify = std::make_shared<RecordingNotify>();
  std::shared_ptr<TSoundStream> stream = TSoundStream::Create(mManager.get(), nullptr, false, 0, notify);
  // 22050 Hz mono with 16 bits is 44100 bytes a second, so 0.001 s asks for 44 bytes and gets 48.
  ASSERT_TRUE(stream->CreateBuffer(22050, 1, 16, 0.001f));
  EXPECT_EQ(stream->GetBufferSize(), 48u);
  IDirectSoundBuffer* buffer = QoDsGetBuffers().at(0);
  WAVEFORMATEX f{};
  ASSERT_EQ(buffer->GetFormat(&f, sizeof(f), nullptr), DS_OK);
  EXPECT_EQ(f.nSamplesPerSec, 22050u);
  EXPECT_EQ(f.nChannels, 1u);
  EXPECT_EQ(f.nBlockAlign, 2u);
  void* p = nullptr;
  DWORD n = 0;
  ASSERT_EQ(buffer->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(n, 48u);
  buffer->Unlock(p, n, nullptr, 0);
  // The length in seconds comes from the rounded size, so it is about 0.00109 s and not the 0.001
  // s asked for.
  EXPECT_NEAR(stream->GetBufferSeconds(), 48.0f / 44100.0f, 1e-7f);
}

TEST_F(SoundStream, BufferCreationFailureLeavesTheStreamSilent) {
  ASSERT_TRUE(StartManager());
  // Only the stream's own buffer fails; the device is already up, unlike in the tests where Init
  // fails.
  QoDsFailCall(kQoDsCallCreateSecondary, DSERR_OUTOFMEMORY);
  std::shared_ptr<TSoundStream> stream = TSoundStream::Create(mManager.get(), nullptr, false, 0, nullptr);
  EXPECT_FALSE(stream->CreateBuffer(44100, 2, 16, 2.0f));
  EXPECT_FALSE(stream->HasBuffer());
  EXPECT_EQ(CountLog("File soundstream"), 1);
}

// A one-second sound in a two-second looping buffer: filled at creation, then a half of
// silence, another, and the stream ends once the play cursor has wrapped.
TEST_F(SoundStream, OneSecondSoundDrainsAndEndsAfterTheBufferHasWrapped) {
  ASSERT_TRUE(StartManager());
  auto source = std::make_shared<TTestSource>(44100, 44100, 2, 5);
  auto notify = std::make_shared<RecordingNotify>();
  // Capture is on before Play, so the output can be compared from its very first sample.
  QoDsSetCapture(true);
  std::shared_ptr<TSoundStream> stream =
      TSoundStream::Create(mManager.get(), new TStreamSpooler(source), false, 0, notify);
  ASSERT_TRUE(stream->CreateBuffer(44100, 2, 16, 2.0f));
  stream->Play(false);
  const u32 start = Now();
  std::weak_ptr<TSoundStream> watch = stream;
  // With the test's reference dropped, the weak pointer expires once the engine lets go of the
  // stream. Holding on to it here would keep the loop running to its limit.
  stream.reset();
  StepUntil([&] { return watch.expired(); }, 6000);
  const u32 took = Now() - start;
  EXPECT_GT(took, 2000u) << "the buffer plays through once before it ends";
  EXPECT_LE(took, 2000u + 600u);
  ASSERT_EQ(notify->mTimes.size(), 1u) << "one finish, delivered when the stream goes";

  std::vector<int16_t> out = QoDsTakeCapture();
  std::vector<int16_t> expected = source->Samples();
  ASSERT_GE(out.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + expected.size(), out.end(), [](int16_t s) { return s == 0; }))
      << "nothing but silence after the sound";
  // 44.1 frames a millisecond is written as 441 / 10 to stay in integers. Steps of 50 ms are 2205
  // whole frames, so nothing is lost: 2050 ms gives 90405 frames, or 180810 samples.
  EXPECT_EQ(out.size(), static_cast<size_t>(took) * 441 / 10 * 2)
      << "the buffer played until the stream ended";
}

TEST_F(SoundStream, RefillChoosesTheHalfThePlayCursorHasLeft) {
  ASSERT_TRUE(StartManager());
  // Ten seconds of data keep the source from running out, so each refill writes sound and not
  // silence.
  auto source = std::make_shared<TTestSource>(44100 * 10, 44100, 2, 9);
  std::shared_ptr<TSoundStream> stream =
      TSoundStream::Create(mManager.get(), new TStreamSpooler(source), false, 0, nullptr);
  ASSERT_TRUE(stream->CreateBuffer(44100, 2, 16, 2.0f));
  stream->Play(false);
  IDirectSoundBuffer* buffer = QoDsGetBuffers().at(0);
  // Reads one sample straight from the buffer while it plays. The value is copied out before
  // Unlock, as the pointer is valid only until then.
  auto sampleAt = [&](DWORD offset) {
    void* p = nullptr;
    DWORD n = 0;
    EXPECT_EQ(buffer->Lock(offset, 2, &p, &n, nullptr, nullptr, 0), DS_OK);
    int16_t v = *static_cast<int16_t*>(p);
    buffer->Unlock(p, n, nullptr, 0);
    return v;
  };
  // One second of 44100 Hz stereo with two bytes a sample: 44100 * 4 = 176400 bytes.
  const DWORD half = 176400;
  EXPECT_EQ(sampleAt(0), TTestSource::SampleAt(9, 0));
  EXPECT_EQ(sampleAt(half), 0) << "only the first half is filled at creation";
  // Play cursor in the first half: the second half is filled with the next second.
  QoDsAdvance(300);
  EXPECT_TRUE(stream->Update(false));
  // A second holds 88200 samples, so the next one starts at index 88200. With base 9 the three
  // seconds start with 10, 28210 and 26410, so a wrong half or a wrong second would show.
  EXPECT_EQ(sampleAt(half), TTestSource::SampleAt(9, 88200));
  // Still in the first half: nothing more to do.
  QoDsAdvance(300);
  EXPECT_TRUE(stream->Update(false));
  // At 600 ms the cursor is still in the first half, which must not be overwritten while it is
  // being played.
  EXPECT_EQ(sampleAt(0), TTestSource::SampleAt(9, 0));
  // In the second half: the first half gets the third second.
  QoDsAdvance(600);
  // The cursor is now at 300 + 300 + 600 = 1200 ms, past the half at 1000.
  EXPECT_TRUE(stream->Update(false));
  EXPECT_EQ(sampleAt(0), TTestSource::SampleAt(9, 2 * 88200));
}

TEST_F(SoundStream, SilentStreamLivesForItsFeedersDuration) {
  QoDsFailCall(kQoDsCallCreate, DSERR_NODRIVER);
  EXPECT_FALSE(StartManager());
  auto source = std::make_shared<TTestSource>(44100, 44100, 2, 1);  // one second
  std::shared_ptr<TSoundStream> stream =
      TSoundStream::Create(mManager.get(), new TStreamSpooler(source), true, 0, nullptr);
  EXPECT_FALSE(stream->CreateBuffer(44100, 2, 16, 2.0f));
  stream->Play(false);
  Step(1000);
  // At exactly 1000 ms the stream is still alive; it ends when more than its duration has passed.
  EXPECT_TRUE(stream->Update(false));
  stream->Suspend(true);
  Step(5000);
  EXPECT_TRUE(stream->Update(false)) << "a suspended stream's clock stands";
  stream->Suspend(false);
  Step(50);
  // Only unsuspended time counts: 1000 + 50 = 1050 ms, although the engine clock has moved 6050.
  EXPECT_FALSE(stream->Update(false)) << "a silent looping sound ends after one duration";
}

TEST_F(SoundStream, QueueIsRefusedOnceTheLastContentIsDraining) {
  ASSERT_TRUE(StartManager());
  // 0.1 s fits into the one-second half filled by CreateBuffer, so the source is used up before
  // Play.
  auto source = std::make_shared<TTestSource>(4410, 44100, 2, 1);  // 0.1 s
  auto first = std::make_shared<RecordingNotify>();
  auto second = std::make_shared<RecordingNotify>();
  std::shared_ptr<TSoundStream> stream =
      TSoundStream::Create(mManager.get(), new TStreamSpooler(source), false, 0, first);
  ASSERT_TRUE(stream->CreateBuffer(44100, 2, 16, 2.0f));
  stream->Play(false);
  // The data ended in the first fill. The first queue still fits in.
  auto* early = new TStreamSpooler(source);
  EXPECT_TRUE(stream->QueueNext(second, early));
  // The null entry takes the queued data away again, so the stream has nothing to go on with and
  // can drain.
  EXPECT_TRUE(stream->QueueNext(second, nullptr)) << "replaces (and frees) the earlier one";
  QoDsAdvance(300);
  EXPECT_TRUE(stream->Update(false));  // second half: silence, one half left to drain
  QoDsAdvance(1000);
  // The cursor is at 1300 ms, in the second half, and the only content has been played.
  EXPECT_FALSE(stream->Update(false));  // drained
  auto* spare = new TStreamSpooler(source);
  EXPECT_FALSE(stream->QueueNext(second, spare));
  TStreamSpooler::Destroy(spare);  // refused: still ours
}

TEST_F(SoundStream, ReleaseTwiceDoesNothingTheSecondTime) {
  ASSERT_TRUE(StartManager());
  auto notify = std::make_shared<RecordingNotify>();
  std::shared_ptr<TSoundStream> stream = TSoundStream::Create(mManager.get(), nullptr, false, 0, notify);
  stream->Release(true);
  stream->Release(true);
  EXPECT_TRUE(stream->IsReleased());
  // The stream leaves the count on release, although the object itself lives on until the
  // manager's Update.
  EXPECT_EQ(mManager->GetStreamCount(), 0);
  std::weak_ptr<TSoundStream> watch = stream;
  // The test's reference has to go first, or the check after Update would find the stream kept
  // alive by the test.
  stream.reset();
  EXPECT_FALSE(watch.expired()) << "deferred: the manager holds it until its Update";
  mManager->Update();
  EXPECT_TRUE(watch.expired());
  // Two releases still deliver a single finish.
  EXPECT_EQ(notify->mTimes.size(), 1u);
}

TEST_F(SoundStream, SetPositionPlaysFromThatWholeFrame) {
  ASSERT_TRUE(StartManager());
  auto source = std::make_shared<TTestSource>(44100 * 4, 44100, 2, 3);
  QoDsSetCapture(true);
  std::shared_ptr<TSoundStream> stream =
      TSoundStream::Create(mManager.get(), new TStreamSpooler(source), false, 0, nullptr);
  ASSERT_TRUE(stream->CreateBuffer(44100, 2, 16, 2.0f));
  stream->Play(false);
  QoDsAdvance(100);
  // Throws away the first 100 ms, so the next capture holds just what plays after the jump.
  QoDsTakeCapture();
  // 0.50001 s is frame 22050.44: the frame starts at sample 44100, the left channel.
  stream->SetPosition(0.50001f);
  QoDsAdvanceFrames(2);
  std::vector<int16_t> out = QoDsTakeCapture();
  // Two stereo frames are four samples. The first two must be 14104 and 14105; starting one sample
  // off would swap the channels.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], TTestSource::SampleAt(3, 44100));
  EXPECT_EQ(out[1], TTestSource::SampleAt(3, 44101));
}

TEST_F(SoundStream, LostBufferEndsTheStreamAndIsRestoredForVolume) {
  ASSERT_TRUE(StartManager());
  auto source = std::make_shared<TTestSource>(44100 * 10, 44100, 2, 3);
  std::shared_ptr<TSoundStream> stream =
      TSoundStream::Create(mManager.get(), new TStreamSpooler(source), false, 0, nullptr);
  ASSERT_TRUE(stream->CreateBuffer(44100, 2, 16, 2.0f));
  stream->Play(false);
  QoDsLoseBuffers();
  // The stream has to bring the buffer back before the new volume can reach it, hence the checks
  // on both status and attenuation.
  stream->SetVolume(0.5f);
  IDirectSoundBuffer* buffer = QoDsGetBuffers().at(0);
  EXPECT_EQ(BufferStatus(buffer) & DSBSTATUS_BUFFERLOST, 0u) << "SetVolume restores a lost buffer";
  EXPECT_EQ(BufferVolume(buffer), -2500);

  // This time nothing restores the buffer. At 300 ms the second half is due for its first fill, so
  // Update has to lock it and fails.
  QoDsLoseBuffers();
  QoDsAdvance(300);
  EXPECT_FALSE(stream->Update(false)) << "a buffer that cannot be locked ends the stream";
  EXPECT_EQ(CountLog("DX Error:  (0x88780096), File soundstream"), 1);
}

// The hook has no captures, so it records into this global. The test clears it before each stretch
// it counts.
std::vector<HANDLE> gSignalledOrder;

TEST_F(SoundStream, HalfAndStopPositionsAreNotified) {
  ASSERT_TRUE(StartManager());
  gSignalledOrder.clear();
  QoDsSetEventHook([](HANDLE event) {
    // The hook passes the signal on to the event itself, which the TryWait below then finds set.
    TSoundEvent::FromHandle(event)->Set();
    gSignalledOrder.push_back(event);
  });
  auto source = std::make_shared<TTestSource>(44100 * 10, 44100, 2, 3);
  std::shared_ptr<TSoundStream> stream =
      TSoundStream::Create(mManager.get(), new TStreamSpooler(source), false, 0, nullptr);
  ASSERT_TRUE(stream->CreateBuffer(44100, 2, 16, 2.0f));
  stream->Play(false);
  QoDsAdvance(1200);
  ASSERT_EQ(gSignalledOrder.size(), 1u) << "the second half's start";
  // The first wait consumes the signal, so the second one must fail.
  EXPECT_TRUE(TSoundEvent::FromHandle(gSignalledOrder[0])->TryWait());
  EXPECT_FALSE(TSoundEvent::FromHandle(gSignalledOrder[0])->TryWait()) << "auto-reset";
  // 2200 ms in a buffer of two seconds: it wraps at 2000 and stands at 0.2 s.
  QoDsAdvance(1000);
  ASSERT_EQ(gSignalledOrder.size(), 2u) << "the first half's start, after the wrap";

  // Positions can only change on a stopped buffer: refused and logged while playing.
  stream->SetStopPosition(352800 + 4000);
  EXPECT_EQ(CountLog("DX Error:  (0x88780032), File soundstream"), 1);
  // Suspending stops the buffer, so the same call is now accepted; playing goes on from 0.2 s.
  stream->Suspend(true);
  stream->SetStopPosition(352800 + 4000);  // modulo the buffer: 4000
  stream->Suspend(false);
  gSignalledOrder.clear();
  QoDsAdvance(1000);  // from 0.2 s to 1.2 s: passes the half only
  EXPECT_EQ(gSignalledOrder.size(), 1u);
  // From 1.2 s this reaches 2.05 s, which is 0.05 s or byte 8820 after the wrap. The buffer's
  // start and byte 4000 are both passed, taking the count from 1 to 3.
  QoDsAdvance(850);   // wraps and passes byte 4000
  EXPECT_EQ(gSignalledOrder.size(), 3u);
  QoDsSetEventHook(nullptr);
}

}  // namespace
