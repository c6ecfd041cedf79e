// The sound manager: device set-up and its failures, volumes, focus, the lock and the
// worker's shutdown.
#include <atomic>
#include <thread>

#include "dsfixture.h"
#include "oggfixture.h"
#include "platform/dsound/dsound_test_config.h"
#include "soundfixture.h"
#include "win/sound/sound.h"
#include "win/sound/soundcallback.h"
#include "win/sound/soundinstance.h"
#include "win/sound/soundlock.h"
#include "win/sound/soundmanagerdata.h"
#include "win/sound/soundmanagerseam.h"
#include "win/sound/soundplatform.h"
#include "win/sound/soundstream.h"
#include "win/sound/soundworker.h"

namespace {

using SoundManager = SoundTest;

TEST_F(SoundManager, InitSetsUpThePrimaryFormatAndRegistersTheManager) {
  ASSERT_TRUE(StartManager());
  EXPECT_EQ(GetSoundManager(), mManager.get());
  EXPECT_TRUE(mManager->IsInitialised());
  EXPECT_EQ(QoDsGetCooperativeLevel(), DSSCL_PRIORITY);
  WAVEFORMATEX f{};
  ASSERT_TRUE(QoDsGetPrimaryFormat(&f));
  EXPECT_EQ(f.nSamplesPerSec, 44100u);
  EXPECT_EQ(f.nChannels, 2u);
  EXPECT_EQ(f.wBitsPerSample, 16u);
  // A second Init changes nothing.
  EXPECT_TRUE(mManager->Init());
  // The device count would show a second device if the repeated Init had created one.
  EXPECT_EQ(QoDsGetDeviceCount(), 1);
  EXPECT_EQ(CountLog("DX Error"), 0);
}

TEST_F(SoundManager, EachDeviceSetUpFailureIsLoggedAndInitCanBeRepeated) {
  struct Case {
    TQoDsCall call;
    HRESULT code;
  };
  const Case cases[] = {{kQoDsCallCreate, DSERR_NODRIVER},
                        {kQoDsCallSetCooperativeLevel, DSERR_ALLOCATED},
                        {kQoDsCallCreatePrimary, DSERR_OUTOFMEMORY}};
  for (const Case& c : cases) {
    // The failure is armed before Init, because Init is what makes these three calls.
    QoDsFailCall(c.call, c.code);
    // The old manager goes before the new one is built; a plain assignment would construct the
    // second while the first still existed.
    mManager.reset();
    mManager = std::make_unique<TSoundManager>();
    EXPECT_FALSE(mManager->Init()) << "failing call " << c.call;
    EXPECT_FALSE(mManager->IsInitialised());
    char text[64];
    // The text stops before the line number, so moving code inside the manager doesn't break the
    // match.
    snprintf(text, sizeof(text), "DX Error:  (0x%x), File soundmanager, Line ",
             static_cast<unsigned>(c.code));
    // The log keeps growing over the loop, but each case has its own error code, so the count is
    // still 1.
    EXPECT_EQ(CountLog(text), 1) << "failing call " << c.call;
    // The failure was injected once: the repeat succeeds on what the first call made.
    EXPECT_TRUE(mManager->Init()) << "failing call " << c.call;
    // When a later step than the device's creation failed, a count of 1 also shows that the repeat
    // added no second device.
    EXPECT_EQ(QoDsGetDeviceCount(), 1) << "failing call " << c.call;
    mManager.reset();
  }
}

TEST_F(SoundManager, OutOfVideoMemoryReachesThePlatformBeforeTheLog) {
  // The handler is a lambda without captures, so what it needs sits in statics. They outlive the
  // test body, hence the fresh values for sCalls and sSelf on each run.
  static int sCalls = 0;
  static int sLinesAtCall = -1;
  static SoundManager* sSelf = nullptr;
  sCalls = 0;
  sSelf = this;
  SetSoundOutOfVideoMemoryHandler([] {
    ++sCalls;
    sLinesAtCall = static_cast<int>(sSelf->LogLines().size());
  });
  QoDsFailCall(kQoDsCallCreate, static_cast<HRESULT>(0x8876017Cu));
  EXPECT_FALSE(StartManager());
  EXPECT_EQ(sCalls, 1);
  // Zero lines inside the handler and one line afterwards prove the order. The starting value of
  // -1 keeps "never called" apart from "called with an empty log".
  EXPECT_EQ(sLinesAtCall, 0);
  EXPECT_EQ(CountLog("DX Error:  (0x8876017c)"), 1);
}

TEST_F(SoundManager, WithoutADeviceSoundsPlaySilentlyForTheirDuration) {
  QoDsFailCall(kQoDsCallCreate, DSERR_NODRIVER);
  EXPECT_FALSE(StartManager());
  EXPECT_EQ(CountLog("DX Error"), 1);
  DeclareTestSound("quiet", 1.2, 7);
  std::shared_ptr<TSound> sound = TSound::Get("quiet.tst", false, 0);
  ASSERT_TRUE(sound);
  std::shared_ptr<TSoundInstance> instance = sound->Play(false);
  ASSERT_TRUE(instance);
  ASSERT_NE(instance->GetStream(), nullptr);
  EXPECT_FALSE(instance->GetStream()->HasBuffer());
  const u32 start = Now();
  // Time moves in 50 ms steps and the end must lie beyond 1200 ms, so 1250 is the earliest result
  // that passes; 1800 is the latest.
  StepUntil([&] { return instance->GetStream() == nullptr; }, 5000);
  const u32 took = Now() - start;
  EXPECT_GT(took, 1200u) << "not before the sound's duration";
  EXPECT_LE(took, 1200u + 600u) << "retired at the next scan after it";
  EXPECT_EQ(mManager->GetStreamCount(), 0);
}

TEST_F(SoundManager, GroupVolumeIsMasterTimesGroup) {
  ASSERT_TRUE(StartManager());
  struct Case {
    f32 master;
    bool hasEntry;
    f32 group;
    f32 expected;
  };
  const Case cases[] = {{1.0f, false, 0, 1.0f}, {0.5f, false, 0, 0.5f}, {0.5f, true, 0.5f, 0.25f},
                        {0.0f, true, 1.0f, 0.0f}, {0.8f, true, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    // Each case needs a new manager, or the entry for group 7 would carry over from the case
    // before.
    mManager.reset();
    mManager = std::make_unique<TSoundManager>();
    mManager->SetMasterVolume(c.master);
    if (c.hasEntry) mManager->SetGroupVolume(7, c.group);
    EXPECT_FLOAT_EQ(mManager->GetGroupVolume(7), c.expected)
        << "master " << c.master << " group " << (c.hasEntry ? c.group : -1);
  }
}

TEST_F(SoundManager, VolumesReachTheBuffersAsAttenuation) {
  ASSERT_TRUE(StartManager());
  DeclareTestSound("a", 5, 1);
  DeclareTestSound("b", 5, 2);
  std::shared_ptr<TSound> a = TSound::Get("a.tst", false, 1);
  std::shared_ptr<TSound> b = TSound::Get("b.tst", false, 2);
  std::shared_ptr<TSoundInstance> ia = a->Play(true);
  std::shared_ptr<TSoundInstance> ib = b->Play(true);
  std::vector<IDirectSoundBuffer*> buffers = QoDsGetBuffers();
  ASSERT_EQ(buffers.size(), 2u);
  EXPECT_EQ(BufferVolume(buffers[0]), 0);
  mManager->SetMasterVolume(0.5f);
  // Attenuation is (volume - 1) * 5000 here, so 0.5 gives -2500. Below, group 2 at 0.5 under
  // master 0.5 has 0.25 and gets -3750.
  EXPECT_EQ(BufferVolume(buffers[0]), -2500);
  EXPECT_EQ(BufferVolume(buffers[1]), -2500);
  mManager->SetGroupVolume(2, 0.5f);
  EXPECT_EQ(BufferVolume(buffers[0]), -2500);
  EXPECT_EQ(BufferVolume(buffers[1]), -3750);
  mManager->SetGroupVolume(1, 0.0f);
  // The linear rule would give -5000 for 0; the expected -10000 shows that zero is a case of its
  // own.
  EXPECT_EQ(BufferVolume(buffers[0]), -10000) << "exactly 0 is silence";
  // An instance's own volume ignores the group and master.
  ib->SetVolume(1.0f);
  // The instance's 1.0 replaces the 0.25 from master and group instead of being multiplied by it.
  EXPECT_EQ(BufferVolume(buffers[1]), 0);
}

TEST_F(SoundManager, FocusPauseResumesOnlyWhatItPaused) {
  ASSERT_TRUE(StartManager());
  DeclareTestSound("music", 10, 1);
  DeclareTestSound("sfx", 10, 2);
  std::shared_ptr<TSound> music = TSound::Get("music.tst", false, 1);
  std::shared_ptr<TSound> sfx = TSound::Get("sfx.tst", false, 2);
  std::shared_ptr<TSoundInstance> im = music->Play(true);
  std::shared_ptr<TSoundInstance> is = sfx->Play(true);
  std::vector<IDirectSoundBuffer*> buffers = QoDsGetBuffers();
  ASSERT_EQ(buffers.size(), 2u);
  // Group 2 is paused before the focus goes, so its stream is already stopped at that moment and
  // must not be marked as paused by the focus.
  mManager->PauseGroup(true, 2);
  EXPECT_TRUE(BufferPlaying(buffers[0]));
  EXPECT_FALSE(BufferPlaying(buffers[1]));

  mManager->SetActive(false);
  EXPECT_TRUE(mManager->IsPaused());
  EXPECT_FALSE(BufferPlaying(buffers[0]));
  EXPECT_TRUE(im->GetStream()->IsFocusPaused());
  EXPECT_FALSE(is->GetStream()->IsFocusPaused());

  mManager->SetActive(true);
  EXPECT_TRUE(BufferPlaying(buffers[0])) << "the focus pause is undone";
  EXPECT_FALSE(BufferPlaying(buffers[1])) << "a group pause outlives the focus change";
  // Group -1 addresses all groups, so this lifts the pause that was set on group 2.
  mManager->PauseGroup(false, -1);
  EXPECT_TRUE(BufferPlaying(buffers[1]));
}

TEST_F(SoundManager, SoundsStartedInTheBackgroundWaitForTheFocus) {
  ASSERT_TRUE(StartManager());
  // The focus is lost before Play: the sound still gets its buffer, which stands until the manager
  // is active again.
  mManager->SetActive(false);
  DeclareTestSound("late", 3, 1);
  std::shared_ptr<TSound> sound = TSound::Get("late.tst", false, 0);
  std::shared_ptr<TSoundInstance> instance = sound->Play(false);
  IDirectSoundBuffer* buffer = QoDsGetBuffers().at(0);
  EXPECT_FALSE(BufferPlaying(buffer));
  mManager->SetActive(true);
  EXPECT_TRUE(BufferPlaying(buffer));
}

TEST_F(SoundManager, StopGroupReleasesOnlyThatGroup) {
  ASSERT_TRUE(StartManager());
  DeclareTestSound("x", 10, 1);
  std::shared_ptr<TSound> g1 = TSound::Get("x.tst", false, 1);
  std::shared_ptr<TSound> g2 = TSound::Get("x.tst", false, 2);
  // The same file in two groups gives two sounds, which lets StopGroup tell their streams apart.
  ASSERT_NE(g1, g2) << "another group is another sound";
  std::shared_ptr<TSoundInstance> i1 = g1->Play(true);
  std::shared_ptr<TSoundInstance> i2 = g2->Play(true);
  mManager->StopGroup(1);
  // The test still owns the instance; stopping clears its stream but leaves the object usable.
  EXPECT_EQ(i1->GetStream(), nullptr);
  EXPECT_NE(i2->GetStream(), nullptr);
  EXPECT_EQ(mManager->GetStreamCount(), 1);
  mManager->StopGroup(-1);
  EXPECT_EQ(mManager->GetStreamCount(), 0);
}

TEST_F(SoundManager, LockTakenWithoutAManagerDoesNotUnlockALaterOne) {
  {
    TSoundLock lock;  // no manager yet: locks nothing
    // The manager appears while the lock object is alive, so the lock's destructor runs with a
    // manager present. If it unlocked whatever manager it found, the depth would drop below 0.
    mManager = std::make_unique<TSoundManager>();
  }
  EXPECT_EQ(mManager->GetData()->mLockDepth, 0);
  std::atomic<bool> free{false};
  // The attempt must come from another thread: a recursive mutex would let its own holder in again
  // and hide a lock left behind. The join makes the result final before it is read.
  std::thread other([&] {
    if (mManager->GetData()->mMutex.try_lock()) {
      free = true;
      mManager->GetData()->mMutex.unlock();
    }
  });
  other.join();
  EXPECT_TRUE(free) << "the mutex is not held by anyone";
}

TEST_F(SoundManager, LockIsRecursiveAndCounted) {
  mManager = std::make_unique<TSoundManager>();
  {
    TSoundLock outer;
    // Taking the second lock on the same thread must not block; both are released at the end of
    // the scope.
    TSoundLock inner;
    EXPECT_EQ(mManager->GetData()->mLockDepth, 2);
  }
  EXPECT_EQ(mManager->GetData()->mLockDepth, 0);
}

// Counts finish callbacks. The instance is given a plain pointer to it, so it has to outlive any
// call the engine may make.
class CountingCallback : public TSoundCallBack {
 public:
  void OnFinished(std::shared_ptr<TSoundInstance>, std::shared_ptr<TSound>) override { ++mCalls; }
  int mCalls = 0;
};

TEST_F(SoundManager, ShutdownJoinsTheWorkerThenDestroysStreamsWithoutCallbacks) {
  // SetUp chose manual stepping, so this has to be switched before the manager starts its worker.
  TSoundWorker::SetManualMode(false);  // a real worker thread
  ASSERT_TRUE(StartManager());
  DeclareTestSound("long", 30, 1);
  std::shared_ptr<TSound> sound = TSound::Get("long.tst", false, 0);
  CountingCallback callback;
  std::shared_ptr<TSoundInstance> instance = sound->Play(true);
  instance->SetFollowUp(&callback, nullptr);
  // Nothing steps the virtual clock or the device in this test, so the 30 second sound is still
  // unfinished here. A callback could therefore come only from the shutdown itself.
  mManager.reset();
  EXPECT_EQ(callback.mCalls, 0) << "no user callback during shutdown";
  // The instance survives the manager through the test's own reference, so its stream pointer must
  // have been cleared, not left dangling.
  EXPECT_EQ(instance->GetStream(), nullptr);
  EXPECT_TRUE(QoDsGetBuffers().empty());
}

TEST_F(SoundManager, PlatformSeamMakesInitialisesAndDeletesTheManager) {
  TSoundManagerSeam seam;
  AddMemoryFile("beep.ogg", EncodeOgg(MakeTone(0.1, 8000, 1), 8000, 1));
  // SetUp has already registered an Ogg builder. Taking it out makes the next lookup fail, so the
  // later success can be credited to the seam.
  TSoundDataSourceBuilder::Register("ogg", nullptr);
  EXPECT_EQ(TSoundDataSource::Create("beep", false), nullptr);
  seam.RegisterOggDataSource();
  EXPECT_NE(TSoundDataSource::Create("beep", false), nullptr);
  // The raw pointer is not put into mManager: DeleteSoundManager ends its life, and a second owner
  // would delete it twice.
  TSoundManager* manager = seam.CreateSoundManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(GetSoundManager(), manager);
  // The address of mWindow serves as a unique handle value, and Init through the seam must pass it
  // on to the sound platform.
  EXPECT_TRUE(seam.InitSoundManager(manager, reinterpret_cast<HWND>(&mWindow)));
  EXPECT_EQ(GetSoundWindow(), reinterpret_cast<HANDLE>(&mWindow));
  seam.DeleteSoundManager(manager);
  EXPECT_EQ(GetSoundManager(), nullptr);
}

}  // namespace
