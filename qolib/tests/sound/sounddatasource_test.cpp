// Data sources: choosing a builder, Ogg files in memory and streamed from the file
// layer, decoding into memory, reading at offsets, broken files; the spooler's fill.
#include <ogg/ogg.h>

#include <cstring>

#include "core/base/settingsstore.h"
#include "oggfixture.h"
#include "peakgrowth.h"
#include "soundfixture.h"
#include "win/sound/memdatasource.h"
#include "win/sound/oggdatasource.h"
#include "win/sound/sound.h"
#include "win/sound/soundplatform.h"
#include "win/sound/streamspooler.h"

namespace {

// Reads `bytes` from `offset` as samples.
std::vector<int16_t> ReadSamples(TSoundDataSource& source, u32 offset, u32 bytes) {
  std::vector<int16_t> out(bytes / 2 + 1, 0x5555);
  const u32 got = source.Read(out.data(), offset, bytes);
  out.resize(got / 2);
  return out;
}

class OggSource : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    mShort = EncodeOgg(MakeTone(1.5, 22050, 2), 22050, 2);
    mLong = EncodeOgg(MakeTone(10, 8000, 1), 8000, 1);
    AddMemoryFile("beep.ogg", mShort);
    AddMemoryFile("music/theme.ogg", mLong);
    AddMemoryFile("music/theme.wav.ogg", mShort);
  }
  std::vector<uint8_t> mShort, mLong;
};

// A sound whose file was registered anew (another block) is dropped from the cache once the
// name space's changes are asked for, and made again from the new file; the others are kept.
TEST_F(OggSource, ASoundWhoseFileChangedIsMadeAnewOnceTheChangeIsForgotten) {
  const std::shared_ptr<TSound> beep = TSound::Get("beep.ogg", true, 0);
  const std::shared_ptr<TSound> theme = TSound::Get("music/theme.ogg", true, 0);
  ASSERT_TRUE(beep && theme);
  EXPECT_EQ(mAssets.ForgetChanged(), 0);
  AddMemoryFile("beep.ogg", mLong);  // the decoded sound holds none of the old block
  EXPECT_EQ(mAssets.ForgetChanged(), 1);
  EXPECT_EQ(TSound::Get("music/theme.ogg", true, 0), theme);
  EXPECT_NE(TSound::Get("beep.ogg", true, 0), beep);
}

TEST_F(OggSource, CreateChoosesTheBuilderByExtensionOrByAppendingOne) {
  struct Case {
    const char* file;
    bool found;
    u32 rate;
  };
  const Case cases[] = {
      {"beep.ogg", true, 22050},
      {"beep", true, 22050},               // beep.ogg
      {"music/theme", true, 8000},         // music/theme.ogg
      {"music/theme.wav", true, 22050},    // music/theme.wav.ogg
      {"missing", false, 0},
      {"missing.ogg", false, 0},
  };
  for (bool stream : {false, true}) {
    for (const Case& c : cases) {
      std::shared_ptr<TSoundDataSource> source = TSoundDataSource::Create(c.file, stream);
      EXPECT_EQ(source != nullptr, c.found) << c.file << " stream " << stream;
      if (source) {
        EXPECT_EQ(source->GetSampleRate(), c.rate) << c.file;
      }
    }
  }
  EXPECT_EQ(LogLines().size(), 0u) << "a missing file is not logged by the source";
}

TEST_F(OggSource, ShortSoundsAreDecodedIntoMemoryLongOnesStayCompressed) {
  std::shared_ptr<TSoundDataSource> shortSource = TSoundDataSource::Create("beep.ogg", false);
  auto* mem = dynamic_cast<TMemDataSource*>(shortSource.get());
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(mem->GetByteLength(), static_cast<u64>(1.5 * 22050) * 2 * 2);
  EXPECT_EQ(mem->GetChannels(), 2u);
  EXPECT_NEAR(mem->GetDuration(), 1.5, 1e-9);

  std::shared_ptr<TSoundDataSource> longSource = TSoundDataSource::Create("music/theme", false);
  EXPECT_NE(dynamic_cast<TOggDataSource*>(longSource.get()), nullptr);
  EXPECT_EQ(longSource->GetByteLength(), 80000u * 2);

  gSettings["keepogguncompressed"] = "1";
  std::shared_ptr<TSoundDataSource> kept = TSoundDataSource::Create("music/theme", false);
  EXPECT_NE(dynamic_cast<TMemDataSource*>(kept.get()), nullptr);
  std::shared_ptr<TSoundDataSource> streamed = TSoundDataSource::Create("beep.ogg", true);
  EXPECT_NE(dynamic_cast<TOggDataSource*>(streamed.get()), nullptr) << "streams stay streams";
}

TEST_F(OggSource, EveryKindDeliversTheSameSamplesAsTheDecoder) {
  const std::vector<int16_t> reference = DecodeOgg(mLong);
  ASSERT_EQ(reference.size(), 80000u);
  gSettings["keepogguncompressed"] = "1";
  std::shared_ptr<TSoundDataSource> memory = TSoundDataSource::Create("music/theme.ogg", false);
  gSettings.erase("keepogguncompressed");
  std::shared_ptr<TSoundDataSource> compressed = TSoundDataSource::Create("music/theme.ogg", false);
  std::shared_ptr<TSoundDataSource> streamed = TSoundDataSource::Create("music/theme.ogg", true);
  for (TSoundDataSource* source : {memory.get(), compressed.get(), streamed.get()}) {
    std::vector<int16_t> all = ReadSamples(*source, 0, 160000);
    EXPECT_EQ(all, reference);
  }
}

TEST_F(OggSource, ReadsAtOffsetsSeekToWholeFramesAndStopAtTheEnd) {
  const std::vector<int16_t> reference = DecodeOgg(mShort);  // stereo, 22050 Hz
  const u32 length = static_cast<u32>(reference.size() * 2);
  std::shared_ptr<TSoundDataSource> source = TSoundDataSource::Create("beep.ogg", true);
  ASSERT_EQ(source->GetByteLength(), length);
  struct Case {
    u32 offset;
    u32 bytes;
  };
  const Case cases[] = {
      {0, 4000},               // from the start
      {4000, 4000},            // sequential: no seek
      {4 * 22050, 400},        // one second in: a seek to frame 22050
      {6, 400},                // back again, an odd frame's right channel
      {2 * 22050 + 2, 402},    // inside a frame: starts with its right channel
      {length - 100, 400},     // crosses the end: only what is there
      {length, 400},           // at the end: nothing
      {length + 40, 400},      // past it: nothing
  };
  for (const Case& c : cases) {
    std::vector<int16_t> got = ReadSamples(*source, c.offset, c.bytes);
    const size_t first = c.offset / 2;
    const size_t count = first >= reference.size() ? 0 : std::min<size_t>(c.bytes / 2, reference.size() - first);
    std::vector<int16_t> expected(reference.begin() + std::min(first, reference.size()),
                                  reference.begin() + std::min(first, reference.size()) + count);
    EXPECT_EQ(got, expected) << "offset " << c.offset << " bytes " << c.bytes;
  }
}

TEST_F(OggSource, BrokenFilesAreRefusedWithALogLine) {
  std::vector<uint8_t> garbage(5000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37);
  AddMemoryFile("garbage.ogg", garbage);
  AddMemoryFile("tiny.ogg", {'O'});
  std::vector<uint8_t> headerOnly(mShort.begin(), mShort.begin() + 60);
  AddMemoryFile("cut.ogg", headerOnly);
  for (const char* name : {"garbage.ogg", "tiny.ogg", "cut.ogg"}) {
    for (bool stream : {false, true}) {
      EXPECT_EQ(TSoundDataSource::Create(name, stream), nullptr) << name << " stream " << stream;
    }
  }
  EXPECT_EQ(CountLog("OGG file could not be opened"), 6);
}

// One Ogg page holding one packet of a logical stream.
std::vector<uint8_t> OggPage(int serial, bool firstOfStream, const std::string& packet) {
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet p{};
  p.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(packet.data()));
  p.bytes = static_cast<long>(packet.size());
  p.b_o_s = firstOfStream ? 1 : 0;
  ogg_stream_packetin(&os, &p);
  std::vector<uint8_t> out;
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
  ogg_stream_clear(&os);
  return out;
}

TEST_F(OggSource, AChainedFileWithABrokenSecondLinkIsRefused) {
  // A good file, then a second link with two streams whose Vorbis headers stop after
  // the first: the decoder refuses it while looking for the links (and leaks the list
  // of serial numbers it collected there, which the leak checker's suppressions name).
  std::vector<uint8_t> chained = mShort;
  const std::string identification(reinterpret_cast<const char*>(mShort.data()) + 28, 30);
  ASSERT_EQ(identification.compare(0, 7, "\x01vorbis"), 0);
  for (const auto& page : {OggPage(77, true, "\x80theora"), OggPage(78, true, identification)})
    chained.insert(chained.end(), page.begin(), page.end());
  AddMemoryFile("chained.ogg", chained);
  for (bool stream : {false, true})
    EXPECT_EQ(TSoundDataSource::Create("chained.ogg", stream), nullptr) << "stream " << stream;
  EXPECT_EQ(CountLog("OGG file could not be opened"), 2);
}

TEST_F(OggSource, TruncatedFileDeliversWhatItHoldsAndNoMore) {
  std::vector<uint8_t> cut(mLong.begin(), mLong.begin() + mLong.size() * 2 / 3);
  AddMemoryFile("cut.ogg", cut);
  std::shared_ptr<TSoundDataSource> source = TSoundDataSource::Create("cut.ogg", true);
  if (!source) {
    EXPECT_EQ(CountLog("OGG file could not be opened"), 1);
    return;
  }
  const std::vector<int16_t> reference = DecodeOgg(mLong);
  std::vector<int16_t> got = ReadSamples(*source, 0, 160000);
  EXPECT_LT(got.size(), reference.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin()))
      << "whatever is delivered is real data";
}

// Byte offsets of the pages of an Ogg file.
std::vector<size_t> PageStarts(const std::vector<uint8_t>& ogg) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 4 <= ogg.size(); ++i) {
    if (ogg[i] == 'O' && ogg[i + 1] == 'g' && ogg[i + 2] == 'g' && ogg[i + 3] == 'S') starts.push_back(i);
  }
  return starts;
}

TEST_F(OggSource, MissingPageIsSkippedAndNeverCountedAsData) {
  const std::vector<uint8_t> whole = EncodeOgg(MakeTone(4, 44100, 2), 44100, 2);
  std::vector<size_t> pages = PageStarts(whole);
  ASSERT_GE(pages.size(), 5u);  // two header pages, then audio
  std::vector<uint8_t> holed(whole.begin(), whole.begin() + pages[3]);
  holed.insert(holed.end(), whole.begin() + pages[4], whole.end());
  AddMemoryFile("holed.ogg", holed);
  const std::vector<int16_t> reference = DecodeOgg(holed);  // skips the hole too
  for (bool stream : {false, true}) {
    // Decoded whole, through the same decoder path as a short sound.
    if (stream)
      gSettings.erase("keepogguncompressed");
    else
      gSettings["keepogguncompressed"] = "1";
    std::shared_ptr<TSoundDataSource> source = TSoundDataSource::Create("holed.ogg", stream);
    ASSERT_TRUE(source) << "stream " << stream;
    std::vector<int16_t> got = ReadSamples(*source, 0, 4 * 44100 * 4);
    EXPECT_LT(got.size(), 4u * 44100 * 2) << "stream " << stream;
    EXPECT_EQ(got, reference) << "stream " << stream;
  }
}

// Writes a little-endian field into the page that starts at `page` and sets the page's
// checksum again.
void RewritePage(std::vector<uint8_t>* ogg, size_t page, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) (*ogg)[page + at + i] = static_cast<uint8_t>(value >> (8 * i));
  ogg_page p;
  const size_t segments = (*ogg)[page + 26];
  p.header = ogg->data() + page;
  p.header_len = static_cast<long>(27 + segments);
  long body = 0;
  for (size_t i = 0; i < segments; ++i) body += (*ogg)[page + 27 + i];
  p.body = ogg->data() + page + p.header_len;
  p.body_len = body;
  ogg_page_checksum_set(&p);
}

TEST_F(OggSource, DecodedIntoMemoryItHoldsWhatItDecodesToNotWhatItDeclares) {
  // 20 s of 8 kHz mono whose last page claims 100 million frames: 200 MB of declared
  // sound that decodes to 320,000 bytes. Kept uncompressed by the setting, or taken for a
  // short sound because its rate claims 64 MHz.
  const std::vector<uint8_t> real = EncodeOgg(MakeTone(20, 8000, 1), 8000, 1);
  const std::vector<int16_t> reference = DecodeOgg(real);
  ASSERT_EQ(reference.size(), 160000u);
  const std::vector<size_t> pages = PageStarts(real);
  ASSERT_GE(pages.size(), 3u);
  ASSERT_EQ(real[pages[0] + 26], 1u) << "the identification header is the first page's one segment";
  struct TCase {
    const char* mWhat;
    uint32_t mRate;  // written into the identification header
    bool mKeepUncompressed;
  } cases[] = {{"kept uncompressed", 8000, true}, {"a rate of 64 MHz", 64000000, false}};
  for (const TCase& c : cases) {
    std::vector<uint8_t> bytes = real;
    RewritePage(&bytes, pages.back(), 6, 100000000, 8);  // the granule position
    RewritePage(&bytes, pages[0], 28 + 12, c.mRate, 4);
    AddMemoryFile("long.ogg", bytes);
    if (c.mKeepUncompressed)
      gSettings["keepogguncompressed"] = "1";
    else
      gSettings.erase("keepogguncompressed");
    const long grownKb = PeakGrowthKb([] { TSoundDataSource::Create("long.ogg", false); });
    EXPECT_GE(grownKb, 0) << c.mWhat;
    EXPECT_LT(grownKb, 16 * 1024) << c.mWhat;

    std::shared_ptr<TSoundDataSource> source = TSoundDataSource::Create("long.ogg", false);
    ASSERT_NE(dynamic_cast<TMemDataSource*>(source.get()), nullptr) << c.mWhat;
    EXPECT_EQ(source->GetByteLength(), 320000u) << c.mWhat;
    EXPECT_NEAR(source->GetDuration(), 160000.0 / c.mRate, 1e-9) << c.mWhat;
    EXPECT_EQ(ReadSamples(*source, 0, 400000), reference) << c.mWhat;
  }
}

TEST(SoundSpooler, FillZeroesCopiesAndWrapsWhenLooping) {
  auto source = std::make_shared<TTestSource>(10, 44100, 2, 1);  // 40 bytes
  TStreamSpooler spooler(source);
  std::vector<uint8_t> dest(100, 0xAA);
  u32 written = 0;
  EXPECT_TRUE(spooler.Fill(24, dest.data(), &written, false));
  EXPECT_EQ(written, 24u);
  EXPECT_FALSE(spooler.Fill(24, dest.data(), &written, false)) << "the end within this fill";
  EXPECT_EQ(written, 16u);
  EXPECT_EQ(dest[16], 0) << "the rest is silence";
  EXPECT_FALSE(spooler.Fill(8, dest.data(), &written, false)) << "at the end: still the end";
  EXPECT_EQ(written, 0u);

  spooler.Rewind();
  EXPECT_TRUE(spooler.Fill(100, dest.data(), &written, true));
  EXPECT_EQ(written, 100u) << "wrapped twice and went on";
  int16_t first;
  std::memcpy(&first, dest.data() + 40, 2);
  EXPECT_EQ(first, TTestSource::SampleAt(1, 0)) << "the second pass starts at the beginning";
  EXPECT_EQ(spooler.GetPosition(), 20u);
  EXPECT_TRUE(spooler.Fill(0, dest.data(), &written, false)) << "nothing asked, nothing ended";
}

TEST(SoundSpooler, EmptyOrMissingSourcesNeverLoopForever) {
  std::vector<uint8_t> dest(64, 0xAA);
  u32 written = 7;
  TStreamSpooler empty(std::make_shared<TTestSource>(0, 44100, 2, 1));
  EXPECT_FALSE(empty.Fill(64, dest.data(), &written, true));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(dest[63], 0);
  TStreamSpooler none(nullptr);
  EXPECT_TRUE(none.Fill(64, dest.data(), &written, true));
  EXPECT_EQ(none.GetDuration(), 0.0f);
}

TEST(SoundSpooler, SeekLandsOnWholeFrames) {
  struct Case {
    u32 channels;
    f32 seconds;
    u32 position;
  };
  const Case cases[] = {
      {2, 0.0f, 0},
      {2, 1.0f, 4 * 100},
      {2, 0.015f, 4 * 1},       // 1.5 frames: frame 1, never the middle of one
      {1, 0.035f, 2 * 3},
      {2, -3.0f, 0},            // before the start
      {2, 50.0f, 4 * 1000},     // past the end: the end
  };
  for (const Case& c : cases) {
    TStreamSpooler spooler(std::make_shared<TTestSource>(1000, 100, c.channels, 1));
    spooler.Seek(c.seconds);
    EXPECT_EQ(spooler.GetPosition(), c.position) << c.channels << " channels, " << c.seconds << " s";
  }
}

}  // namespace
