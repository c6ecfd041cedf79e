// A generated Ogg file played through the engine and the SDL backend, written by SDL's
// "disk" driver, comes out sample for sample.
#include "oggfixture.h"
#include "platform/dsound/dsound_test_config.h"
#include "sdlaudiofile.h"
#include "soundfixture.h"
#include "win/sound/sound.h"
#include "win/sound/soundinstance.h"

namespace {

using SoundSdl = SoundTest;

TEST_F(SoundSdl, OggSoundIsWrittenByTheDiskDriverExactly) {
  SdlDiskAudio disk("sound_sdl_test.raw");
  QoDsSetBackend("sdl");
  const std::vector<uint8_t> ogg = EncodeOgg(MakeTone(0.5, 44100, 2, 330.0), 44100, 2);
  const std::vector<int16_t> reference = DecodeOgg(ogg);
  ASSERT_EQ(reference.size(), 22050u * 2);
  AddMemoryFile("tone.ogg", ogg);
  ASSERT_TRUE(StartManager());

  std::shared_ptr<TSound> sound = TSound::Get("tone", false, 0);
  ASSERT_TRUE(sound);
  std::shared_ptr<TSoundInstance> instance = sound->Play(false);
  ASSERT_TRUE(instance);
  std::vector<IDirectSoundBuffer*> buffers = QoDsGetBuffers();
  ASSERT_EQ(buffers.size(), 1u);
  // The whole sound is in the first half: the buffer plays once through and stops.
  ASSERT_TRUE(SdlDiskAudio::WaitUntilStopped(buffers[0])) << "the buffer never finished";
  instance.reset();
  sound.reset();
  mManager.reset();  // closes the device: the file is complete

  const std::vector<int16_t> written = disk.Samples();
  const long inReference = SdlDiskAudio::FirstSound(reference);
  const long inFile = SdlDiskAudio::FirstSound(written);
  ASSERT_GE(inReference, 0);
  ASSERT_GE(inFile, inReference) << "nothing audible was written";
  const size_t start = static_cast<size_t>(inFile - inReference);
  ASSERT_EQ(start % 2, 0u) << "the channels kept their places";
  ASSERT_LE(start + reference.size(), written.size());
  std::vector<int16_t> played(written.begin() + start, written.begin() + start + reference.size());
  EXPECT_EQ(played, reference);
  const size_t tail = std::min(written.size(), start + reference.size() + 44100 * 2);
  EXPECT_TRUE(std::all_of(written.begin() + start + reference.size(), written.begin() + tail,
                          [](int16_t s) { return s == 0; }))
      << "silence after the sound";
}

}  // namespace
