// The stand-in device: creation and its failures, cooperative level, primary buffer.
#include "dsfixture.h"

namespace {

// The pointer starts as a non-null dummy, so finding null afterwards proves that the failing call
// wrote it. The dummy must not be released or dereferenced.
TEST(DsCreate, InjectedFailureIsReturnedAndLeavesNoDevice) {
  QoDsReset();
  QoDsSetBackend("null");
  QoDsFailCall(kQoDsCallCreate, DSERR_NODRIVER);
  IDirectSound* ds = reinterpret_cast<IDirectSound*>(1);
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
  EXPECT_EQ(QoDsGetDeviceCount(), 0);
  // One failure only: the next call succeeds.
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  EXPECT_EQ(QoDsGetDeviceCount(), 1);
  ds->Release();
  EXPECT_EQ(QoDsGetDeviceCount(), 0);
  QoDsReset();
}

// Each call breaks one thing: the output pointer, the device GUID, the outer object for
// aggregation, then the backend name. The name is accepted by QoDsSetBackend and refused when a
// device is created. No attempt may leave a device counted.
TEST(DsCreate, RefusesBadArgumentsAndUnknownBackends) {
  QoDsReset();
  IDirectSound* ds = nullptr;
  int guid = 0;
  QoDsSetBackend("null");
  EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(DirectSoundCreate(&guid, &ds, nullptr), DSERR_NODRIVER) << "only the default device";
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, &guid), DSERR_NOAGGREGATION);
  QoDsSetBackend("nonesuch");
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(QoDsGetDeviceCount(), 0);
  QoDsReset();
}

using DsDevice = DsTest;

// As in other DirectSound structures, dwSize must be filled in before the call; a zeroed structure
// is refused. The 96-byte check catches a change in the structure's layout, for example from a
// DWORD of another width.
TEST_F(DsDevice, CapsNeedTheirSizeField) {
  DSCAPS caps{};
  EXPECT_EQ(mDs->GetCaps(&caps), DSERR_INVALIDPARAM);
  caps.dwSize = sizeof(caps);
  ASSERT_EQ(mDs->GetCaps(&caps), DS_OK);
  EXPECT_EQ(sizeof(caps), 96u);
  EXPECT_TRUE(caps.dwFlags & DSCAPS_SECONDARYSTEREO);
  EXPECT_EQ(caps.dwPrimaryBuffers, 1u);
}

// The level stays at the DSSCL_PRIORITY set in SetUp, because none of the three failing calls may
// replace it.
TEST_F(DsDevice, CooperativeLevelNeedsAWindowAndAKnownLevel) {
  EXPECT_EQ(mDs->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
  EXPECT_EQ(mDs->SetCooperativeLevel(this, 9), DSERR_INVALIDPARAM);
  QoDsFailCall(kQoDsCallSetCooperativeLevel, DSERR_ALLOCATED);
  EXPECT_EQ(mDs->SetCooperativeLevel(this, DSSCL_NORMAL), DSERR_ALLOCATED);
  EXPECT_EQ(QoDsGetCooperativeLevel(), DSSCL_PRIORITY) << "a failed call changes nothing";
}

// The primary buffer is described without a size or format; its format is set afterwards through
// SetFormat, which needs the priority level that SetUp has granted.
TEST_F(DsDevice, PrimaryBufferSetsTheOutputFormat) {
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(mDs->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);

  WAVEFORMATEX mono = DsFormat(22050, 1);
  ASSERT_EQ(primary->SetFormat(&mono), DS_OK);
  WAVEFORMATEX now{};
  ASSERT_TRUE(QoDsGetPrimaryFormat(&now));
  EXPECT_EQ(now.nSamplesPerSec, 22050u);
  EXPECT_EQ(now.nChannels, 1u);

  // Tested while the priority level still holds, so the refusal is due to the 8-bit format and not
  // to the level.
  WAVEFORMATEX eight = DsFormat(22050, 2, 8);
  EXPECT_EQ(primary->SetFormat(&eight), DSERR_BADFORMAT) << "the mix is 16-bit";
  // Dropping to the normal level makes the next SetFormat fail although its format is valid, and
  // direct access through Lock is refused too.
  ASSERT_EQ(mDs->SetCooperativeLevel(this, DSSCL_NORMAL), DS_OK);
  WAVEFORMATEX stereo = DsFormat(44100, 2);
  EXPECT_EQ(primary->SetFormat(&stereo), DSERR_PRIOLEVELNEEDED);

  void* p = nullptr;
  DWORD n = 0;
  EXPECT_EQ(primary->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED);
  // The same object answers a second request; the device releases it with itself.
  IDirectSoundBuffer* again = nullptr;
  ASSERT_EQ(mDs->CreateSoundBuffer(&desc, &again, nullptr), DS_OK);
  EXPECT_EQ(again, primary);
}

// Every case sets one thing wrong in an otherwise valid description. 1200 bytes hold whole frames
// of 4, 6 or 12 bytes, so the format cases cannot fail on their size. Four bytes pass and three do
// not; 99 and 200001 lie just outside DirectSound's rate range of 100 to 200000.
TEST_F(DsDevice, SecondaryDescriptionsAreChecked) {
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    DWORD bytes;
    HRESULT expected;
  };
  WAVEFORMATEX badAlign = DsFormat(44100, 2);
  // The right value for 16-bit stereo is 4; the format has to agree with its own channels and
  // bits.
  badAlign.nBlockAlign = 3;
  WAVEFORMATEX notPcm = DsFormat(44100, 2);
  notPcm.wFormatTag = 3;
  const Case cases[] = {
      {"stereo 16", DsFormat(44100, 2), 1000, DS_OK},
      {"mono 8", DsFormat(8000, 1, 8), 4, DS_OK},
      {"too small", DsFormat(44100, 2), 3, DSERR_INVALIDPARAM},
      {"too large", DsFormat(44100, 2), DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
      {"six channels", DsFormat(44100, 6), 1200, DSERR_BADFORMAT},
      {"24 bits", DsFormat(44100, 2, 24), 1200, DSERR_BADFORMAT},
      {"rate too low", DsFormat(99, 2), 1200, DSERR_BADFORMAT},
      {"rate too high", DsFormat(200001, 2), 1200, DSERR_BADFORMAT},
      {"bad alignment", badAlign, 1200, DSERR_BADFORMAT},
      {"not PCM", notPcm, 1200, DSERR_BADFORMAT},
  };
  for (const Case& c : cases) {
    WAVEFORMATEX f = c.format;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwBufferBytes = c.bytes;
    desc.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(mDs->CreateSoundBuffer(&desc, &b, nullptr), c.expected) << c.name;
    // The output pointer must be set exactly when the call succeeds.
    EXPECT_EQ(b != nullptr, c.expected == DS_OK) << c.name;
    if (b) b->Release();
  }
  EXPECT_TRUE(QoDsGetBuffers().empty());
}

// 400 bytes are 100 whole frames and the format is valid, so the error can only come from the
// injected failure.
TEST_F(DsDevice, InjectedBufferCreationFailure) {
  WAVEFORMATEX f = DsFormat(44100, 2);
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwBufferBytes = 400;
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  QoDsFailCall(kQoDsCallCreateSecondary, DSERR_OUTOFMEMORY);
  EXPECT_EQ(mDs->CreateSoundBuffer(&desc, &b, nullptr), DSERR_OUTOFMEMORY);
  EXPECT_EQ(b, nullptr);
}

// The returned pointers are dropped because the device destroys its buffers when it goes, even
// though the caller still holds references to them.
TEST_F(DsDevice, ReleasingTheDeviceDestroysItsBuffers) {
  MakeBuffer(4000, DsFormat(44100, 2));
  MakeBuffer(4000, DsFormat(22050, 1));
  EXPECT_EQ(QoDsGetBuffers().size(), 2u);
  mDs->Release();
  // Keeps TearDown from releasing the device a second time.
  mDs = nullptr;
  EXPECT_TRUE(QoDsGetBuffers().empty());
}

}  // namespace
