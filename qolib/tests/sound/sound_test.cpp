// Sounds, instances and callbacks: finding sounds, playing once or streamed, chaining
// without a gap, stopping, and what callbacks hear.
#include <algorithm>

#include "dsfixture.h"
#include "platform/dsound/dsound_test_config.h"
#include "soundfixture.h"
#include "win/sound/sound.h"
#include "win/sound/soundcallback.h"
#include "win/sound/soundinstance.h"
#include "win/sound/soundstream.h"

namespace {

using Sound = SoundTest;

// One OnFinished call as a test checks it afterwards. The pointers are raw on purpose: they are
// compared for identity and own nothing, so keeping a record cannot prolong the life of an
// instance or sound.
struct Heard {
  const TSoundInstance* mInstance;
  const TSound* mNext;
  u32 mTime;
};

class RecordingCallback : public TSoundCallBack {
 public:
  // Takes both arguments by shared_ptr but stores only the addresses, so the references end when
  // the call returns. The entries stay in call order, which the chaining test relies on.
  void OnFinished(std::shared_ptr<TSoundInstance> instance, std::shared_ptr<TSound> next) override {
    mHeard.push_back({instance.get(), next.get(), SoundTest::Now()});
  }
  std::vector<Heard> mHeard;
};

TEST_F(Sound, GetParsesTheGroupOptionAndKeysByNamePreloadAndGroup) {
  DeclareTestSound("a", 1, 1);
  struct Case {
    const char* spec;
    bool preload;
    i32 group;
    // The key the sound must be filed under: name, preload flag as 0 or 1, and group, joined by
    // semicolons.
    const char* key;
  };
  // A group option in the spec wins over the group argument, and other options leave the key
  // alone. "a.tst?volume=3&group=5" asked for with group 0 becomes "a.tst;0;5", while with only
  // volume=3 the argument 2 stays. The last row shows that a negative group is accepted too.
  const Case cases[] = {
      {"a.tst", false, 0, "a.tst;0;0"},
      {"a.tst", true, 4, "a.tst;1;4"},
      {"a.tst?volume=3&group=5", false, 0, "a.tst;0;5"},
      {"a.tst?volume=3", false, 2, "a.tst;0;2"},
      {"a.tst?group=-1", false, 2, "a.tst;0;-1"},
  };
  for (const Case& c : cases) {
    std::shared_ptr<TSound> sound = TSound::Get(c.spec, c.preload, c.group);
    ASSERT_TRUE(sound) << c.spec;
    // The lookup has to happen while the local pointer holds the sound, because the cache alone
    // does not keep it alive.
    EXPECT_EQ(TSound::Find(c.key), sound) << c.spec;
    EXPECT_STREQ(sound->GetData()->mName.CStr(), "a.tst") << c.spec;
  }
}

TEST_F(Sound, GetReturnsTheSameSoundWhileItIsHeld) {
  DeclareTestSound("a", 1, 1);
  std::shared_ptr<TSound> first = TSound::Get("a.tst", false, 0);
  EXPECT_EQ(TSound::Get("a.tst", false, 0), first);
  // Preload and group are part of a sound's identity, so changing either one gives a separate
  // object for the same file.
  EXPECT_NE(TSound::Get("a.tst", false, 1), first);
  EXPECT_NE(TSound::Get("a.tst", true, 0), first);
  // The weak pointer sees whether the reset released the last owner; comparing addresses would not
  // do, as a new sound could be given the old one's address.
  std::weak_ptr<TSound> watch = first;
  first.reset();
  EXPECT_TRUE(watch.expired()) << "the asset manager holds sounds only weakly";
  std::shared_ptr<TSound> again = TSound::Get("a.tst", false, 0);
  ASSERT_TRUE(again);
  EXPECT_STREQ(again->GetClassName(), "TSound");
  EXPECT_TRUE(again->IsA(TAsset::ClassId()));
}

TEST_F(Sound, AssetToSoundSharesTheSoundAndRefusesOtherClasses) {
  DeclareTestSound("a", 1, 1);
  std::shared_ptr<TSound> sound = TSound::Get("a.tst", false, 0);
  ASSERT_TRUE(sound);
  // Goes from a raw pointer back to shared ownership. The count of 2 below stands for the two
  // local pointers; a cast that began its own ownership would show 1 here and later delete the
  // sound twice.
  std::shared_ptr<TSound> cast = AssetToSound(sound.get());
  EXPECT_EQ(cast, sound);
  EXPECT_EQ(sound.use_count(), 2) << "the same owner, not a second one";
  EXPECT_EQ(AssetToSound(nullptr), nullptr);
  // A plain TAsset is a valid asset but not a sound, so this reaches the class check rather than
  // the null check above.
  auto other = std::make_shared<TAsset>();
  EXPECT_EQ(AssetToSound(other.get()), nullptr);
}

TEST_F(Sound, MissingFilesAndMissingManagerAreLogged) {
  EXPECT_EQ(TSound::Get("", false, 0), nullptr);
  EXPECT_EQ(LogLines().size(), 0u) << "an empty spec is not an error";
  EXPECT_EQ(TSound::Get("nothing.ogg", false, 0), nullptr);
  EXPECT_EQ(CountLog("TSound::Get: No valid sound file found: nothing.ogg"), 1);
  DeclareTestSound("a", 1, 1);
  // The manager is not running yet: finding a sound works without it, and only Play needs it.
  // Starting it before this point would remove the case being tested.
  std::shared_ptr<TSound> sound = TSound::Get("a.tst", false, 0);
  EXPECT_EQ(sound->Play(false), nullptr);
  EXPECT_EQ(CountLog("No Sound Manager"), 1);
  ASSERT_TRUE(StartManager());
  // Create only names the sound and gives it no data to play, so the refusal now comes from the
  // sound itself, with the manager running.
  std::shared_ptr<TSound> bare = TSound::Create("bare");
  EXPECT_EQ(bare->Play(false), nullptr);
  EXPECT_EQ(CountLog("Play of uninitialized sound"), 1);
}

TEST_F(Sound, ShortSoundPlaysOnceLongSoundStreamsLoopingRepeats) {
  ASSERT_TRUE(StartManager());
  DeclareTestSound("short", 1.5, 1);
  DeclareTestSound("long", 10, 2);
  std::shared_ptr<TSound> shortSound = TSound::Get("short.tst", false, 0);
  std::shared_ptr<TSound> longSound = TSound::Get("long.tst", false, 0);
  std::shared_ptr<TSoundInstance> once = shortSound->Play(false);
  std::shared_ptr<TSoundInstance> streamed = longSound->Play(false);
  std::shared_ptr<TSoundInstance> looping = shortSound->Play(true);
  // The buffers are matched to the three Play calls by index, so those calls must keep their
  // order.
  std::vector<IDirectSoundBuffer*> buffers = QoDsGetBuffers();
  ASSERT_EQ(buffers.size(), 3u);
  EXPECT_EQ(BufferStatus(buffers[0]), DSBSTATUS_PLAYING) << "the whole sound fits: no buffer looping";
  EXPECT_EQ(BufferStatus(buffers[1]), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  EXPECT_EQ(BufferStatus(buffers[2]), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

  // 4000 lies past the end of the 1.5 s sound but inside the 10 s one; the further 8000 brings the
  // total to 12000, past both. The looping instance has then gone round several times.
  Step(4000);
  EXPECT_EQ(once->GetStream(), nullptr) << "ended a little after its buffer";
  EXPECT_NE(streamed->GetStream(), nullptr);
  EXPECT_NE(looping->GetStream(), nullptr);
  Step(8000);
  EXPECT_EQ(streamed->GetStream(), nullptr);
  EXPECT_NE(looping->GetStream(), nullptr) << "loops until stopped";
  looping->Stop();
  EXPECT_EQ(looping->GetStream(), nullptr);
  // All three instances are still held here, so the buffers must go when playing ends and not when
  // the instance is destroyed.
  EXPECT_TRUE(QoDsGetBuffers().empty());
}

TEST_F(Sound, StreamedSoundReachesTheDeviceWhole) {
  ASSERT_TRUE(StartManager());
  DeclareTestSound("long", 5.3, 11);
  std::shared_ptr<TSound> sound = TSound::Get("long.tst", false, 0);
  // Capture has to be on before Play, since the output is compared from its very first sample.
  QoDsSetCapture(true);
  std::shared_ptr<TSoundInstance> instance = sound->Play(false);
  StepUntil([&] { return instance->GetStream() == nullptr; }, 10000);
  std::vector<int16_t> out = QoDsTakeCapture();
  // Builds the expected samples from the same length and last argument as the declaration: 5.3 x
  // 44100 gives 233730 frames of two channels.
  std::vector<int16_t> expected = TTestSource(static_cast<u32>(5.3 * 44100), 44100, 2, 11).Samples();
  // The device may run on after the data, so extra output is allowed, but it must be pure silence.
  ASSERT_GE(out.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + expected.size(), out.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(Sound, ChainedSoundFollowsWithoutAGapAndCallbacksHearEachFinishInOrder) {
  ASSERT_TRUE(StartManager());
  DeclareTestSound("a", 1.5, 100);
  DeclareTestSound("b", 0.7, 20000);
  std::shared_ptr<TSound> a = TSound::Get("a.tst", false, 0);
  std::shared_ptr<TSound> b = TSound::Get("b.tst", false, 0);
  RecordingCallback callback;
  QoDsSetCapture(true);
  std::shared_ptr<TSoundInstance> instance = a->Play(false);
  // Set right after Play with no step between, so the follow-up is already waiting when the data
  // of the first sound runs out.
  instance->SetFollowUp(&callback, b);
  EXPECT_EQ(instance->GetSound(), a);

  // Stops at the first callback, while the second sound is still playing, so that the state at the
  // switch can be checked. The instance is the same one; only its sound has changed.
  StepUntil([&] { return !callback.mHeard.empty(); }, 3000);
  ASSERT_EQ(callback.mHeard.size(), 1u);
  EXPECT_EQ(callback.mHeard[0].mInstance, instance.get());
  EXPECT_EQ(callback.mHeard[0].mNext, nullptr) << "the follow-up already took over";
  EXPECT_EQ(instance->GetSound(), b);

  StepUntil([&] { return instance->GetStream() == nullptr; }, 6000);
  // The callback stays attached across the switch, so one SetFollowUp call gives two notifications
  // here, one for each sound.
  ASSERT_EQ(callback.mHeard.size(), 2u) << "the follow-up's finish is heard too";
  EXPECT_EQ(callback.mHeard[1].mInstance, instance.get());
  EXPECT_LT(callback.mHeard[0].mTime, callback.mHeard[1].mTime);

  std::vector<int16_t> out = QoDsTakeCapture();
  std::vector<int16_t> expected = TTestSource(static_cast<u32>(1.5 * 44100), 44100, 2, 100).Samples();
  std::vector<int16_t> second = TTestSource(static_cast<u32>(0.7 * 44100), 44100, 2, 20000).Samples();
  expected.insert(expected.end(), second.begin(), second.end());
  ASSERT_GE(out.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()))
      << "a's samples then b's, with nothing between";
  EXPECT_TRUE(std::all_of(out.begin() + expected.size(), out.end(), [](int16_t s) { return s == 0; }));
}

// Covers the late case: the first sound's data has run out but its stream is still there to take a
// follow-up. A gap is accepted here, a lost or shortened second sound is not.
TEST_F(Sound, FollowUpQueuedAfterTheEndStillPlaysWhole) {
  ASSERT_TRUE(StartManager());
  DeclareTestSound("a", 0.3, 100);
  DeclareTestSound("b", 0.4, 20000);
  std::shared_ptr<TSound> a = TSound::Get("a.tst", false, 0);
  std::shared_ptr<TSound> b = TSound::Get("b.tst", false, 0);
  QoDsSetCapture(true);
  std::shared_ptr<TSoundInstance> instance = a->Play(false);
  // Queued only after a half of silence has been written behind a's data.
  Step(600);
  instance->SetFollowUp(nullptr, b);
  StepUntil([&] { return instance->GetStream() == nullptr; }, 8000);
  EXPECT_EQ(instance->GetSound(), b);
  std::vector<int16_t> out = QoDsTakeCapture();
  std::vector<int16_t> second = TTestSource(static_cast<u32>(0.4 * 44100), 44100, 2, 20000).Samples();
  // Searches instead of comparing at a fixed place, because the amount of silence before the
  // second sound depends on when the follow-up was picked up.
  auto at = std::search(out.begin(), out.end(), second.begin(), second.end());
  EXPECT_NE(at, out.end()) << "b played to its end";
}

TEST_F(Sound, StopWithACallbackIsHeardBeforeStopReturns) {
  ASSERT_TRUE(StartManager());
  // Five seconds long and not stepped at all, so the single notification can only come from Stop,
  // made within the call itself.
  DeclareTestSound("a", 5, 1);
  std::shared_ptr<TSound> a = TSound::Get("a.tst", false, 0);
  RecordingCallback callback;
  std::shared_ptr<TSoundInstance> instance = a->Play(false);
  instance->SetFollowUp(&callback, nullptr);
  instance->Stop();
  ASSERT_EQ(callback.mHeard.size(), 1u);
  EXPECT_EQ(callback.mHeard[0].mInstance, instance.get());
  EXPECT_EQ(callback.mHeard[0].mNext, nullptr);
  EXPECT_EQ(instance->GetStream(), nullptr);
  // An instance without a stream does nothing.
  instance->Play();
  instance->SetVolume(0.3f);
  instance->SetPosition(1.0f);
  // The sound was asked for with group 0, so -1 is what an instance without a stream reports.
  EXPECT_EQ(instance->GetGroup(), -1);
}

TEST_F(Sound, StopAllLeavesAStreamThatMovedOnToItsFollowUp) {
  ASSERT_TRUE(StartManager());
  DeclareTestSound("a", 0.3, 1);
  DeclareTestSound("b", 8, 2);
  std::shared_ptr<TSound> a = TSound::Get("a.tst", false, 0);
  std::shared_ptr<TSound> b = TSound::Get("b.tst", false, 0);
  std::shared_ptr<TSoundInstance> instance = a->Play(false);
  instance->SetFollowUp(nullptr, b);
  // The worker switches feeders; without the main thread's Update a's finish is not
  // delivered yet.
  for (int i = 0; i < 20 && instance->GetSound() != b; ++i) Step(50, false);
  ASSERT_EQ(instance->GetSound(), b);
  // StopAll goes by what a stream is feeding now, not by which sound started it. Otherwise
  // stopping the first sound would cut off the second.
  EXPECT_TRUE(a->StopAll());
  EXPECT_NE(instance->GetStream(), nullptr) << "the stream now feeds b";
  instance->Stop();
  EXPECT_EQ(instance->GetStream(), nullptr) << "stopping through b releases it";
}

// Stops the finished instance and starts its sound again, as a game's callback may.
class ReplayingCallback : public TSoundCallBack {
 public:
  // Calls back into the sound code from inside a notification. Stop and Play on the instance do
  // nothing since its stream is gone; only playing the sound again makes a new stream. GetSound is
  // checked because it returns null once the sound is deleted.
  void OnFinished(std::shared_ptr<TSoundInstance> instance, std::shared_ptr<TSound>) override {
    ++mCalls;
    EXPECT_EQ(instance->GetStream(), nullptr) << "a finished stream is gone from its instance";
    instance->Stop();
    instance->Play();
    if (std::shared_ptr<TSound> sound = instance->GetSound()) mReplay = sound->Play(false);
  }
  int mCalls = 0;
  // Holds the new instance beyond the callback so the test can look at its stream.
  std::shared_ptr<TSoundInstance> mReplay;
};

TEST_F(Sound, CallbackMayStopAndReplayWhileTheFinishedStreamGoes) {
  ASSERT_TRUE(StartManager());
  DeclareTestSound("a", 0.5, 1);
  std::shared_ptr<TSound> a = TSound::Get("a.tst", false, 0);
  ReplayingCallback callback;
  std::shared_ptr<TSoundInstance> instance = a->Play(false);
  instance->SetFollowUp(&callback, nullptr);
  StepUntil([&] { return callback.mCalls > 0; }, 5000);
  // The replay is a new instance with no callback of its own, so its end would not start another
  // round.
  ASSERT_EQ(callback.mCalls, 1);
  ASSERT_TRUE(callback.mReplay);
  EXPECT_NE(callback.mReplay->GetStream(), nullptr);
  EXPECT_EQ(mManager->GetStreamCount(), 1);
}

TEST_F(Sound, DeletingTheSoundStopsItsInstancesWithoutCallbacks) {
  ASSERT_TRUE(StartManager());
  DeclareTestSound("a", 5, 1);
  std::shared_ptr<TSound> a = TSound::Get("a.tst", false, 0);
  RecordingCallback callback;
  // Looping, so the sound cannot end by itself and the missing stream below must come from the
  // deletion.
  std::shared_ptr<TSoundInstance> instance = a->Play(true);
  instance->SetFollowUp(&callback, nullptr);
  // Drops the only owner. The instance does not keep its sound alive, so the sound goes at once,
  // taking the stream with it, and GetSound turns null.
  a.reset();
  EXPECT_TRUE(callback.mHeard.empty());
  EXPECT_EQ(instance->GetStream(), nullptr);
  EXPECT_EQ(instance->GetSound(), nullptr);
}

TEST_F(Sound, DestroyedCallbackIsDetachedAndNeverCalled) {
  ASSERT_TRUE(StartManager());
  DeclareTestSound("a", 0.5, 1);
  std::shared_ptr<TSound> a = TSound::Get("a.tst", false, 0);
  std::shared_ptr<TSoundInstance> instance = a->Play(false);
  {
    // The instance is given only a raw pointer, so the callback's destructor has to clear it. The
    // inner scope ends that callback while the sound is still playing.
    RecordingCallback gone;
    instance->SetFollowUp(&gone, nullptr);
    EXPECT_EQ(instance->GetCallback(), &gone);
  }
  EXPECT_EQ(instance->GetCallback(), nullptr);
  StepUntil([&] { return instance->GetStream() == nullptr; }, 5000);  // must not call it
  EXPECT_EQ(instance->GetStream(), nullptr);
}

TEST_F(Sound, ReplacedCallbackIsNotDetachedByTheOldOnesDestruction) {
  ASSERT_TRUE(StartManager());
  DeclareTestSound("a", 0.5, 1);
  std::shared_ptr<TSound> a = TSound::Get("a.tst", false, 0);
  std::shared_ptr<TSoundInstance> instance = a->Play(false);
  RecordingCallback kept;
  {
    RecordingCallback old;
    instance->SetFollowUp(&old, nullptr);
    // Replaces the callback while the old one is alive. When the old one is destroyed at the end
    // of the scope, it may detach itself only where it is still the current callback.
    instance->SetFollowUp(&kept, nullptr);
  }
  EXPECT_EQ(instance->GetCallback(), &kept);
  StepUntil([&] { return instance->GetStream() == nullptr; }, 5000);
  // Checks by an actual call that the newer callback survived, not just by the pointer.
  EXPECT_EQ(kept.mHeard.size(), 1u);
}

}  // namespace
