// Image headers padded to cost a step a byte: fill bytes before a JPEG's frame, empty
// segments, empty JP2 boxes. Reading them costs a few system calls a buffer of what is
// read, and a header that does not end within its bound is refused as damaged, saying so.
#include <unistd.h>

#include <string>

#include "core/files/diskfiledata.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/imageheader.h"
#include "core/graphics/codecs/jpeg2000codec.h"
#include "graphicstestutil.h"

namespace {

class HeaderWalkTest : public TGraphicsTest {
 protected:
  void SetUp() override {
    TGraphicsTest::SetUp();
    RegisterJpeg2000Codecs();
  }
};

std::string Repeat(const std::string& piece, size_t times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

// A start of frame of 64 x 64 (three components) after the start of image and what
// comes between; the frame's marker byte follows `between`, whose last byte is its FF.
std::string JpegWith(const std::string& between) {
  static const char kFrame[] = "\xC0\x00\x11\x08\x00\x40\x00\x40\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9";
  return std::string("\xFF\xD8", 2) + between + std::string(kFrame, sizeof kFrame - 1);
}

// A genuine JP2 file with empty boxes between its file type box and its header box.
std::string Jp2WithEmptyBoxes(size_t boxes) {
  const std::string genuine = EncodeJpeg2000(TTestImage::Pattern(64, 64), 3, true);
  const size_t afterFileType = 12 + size_t(u8(genuine[15]));  // the signature box, then "ftyp"
  return genuine.substr(0, afterFileType) + Repeat(std::string("\0\0\0\x08" "free", 8), boxes) +
         genuine.substr(afterFileType);
}

const std::string kFill = "\xFF";
const std::string kEmptyComment("\xFF\xFE\x00\x02", 4);

TEST_F(HeaderWalkTest, PaddedHeadersCostAFewCallsABufferAndTooLongOnesAreRefused) {
  const struct {
    const char* name;
    std::string bytes;
    TImageHeader header;
  } kCases[] = {
      {"genuine.jpg", EncodeJpeg(TTestImage::Pattern(64, 64), 90), TImageHeader::kRead},
      {"genuine.png", EncodePng(TTestImage::Pattern(64, 64), 6, 8), TImageHeader::kRead},
      {"genuine.jp2", EncodeJpeg2000(TTestImage::Pattern(64, 64), 3, true), TImageHeader::kRead},
      {"fill1mb.jpg", JpegWith(Repeat(kFill, 1 << 20)), TImageHeader::kRead},
      {"comments.jpg", JpegWith(Repeat(kEmptyComment, 262144) + kFill), TImageHeader::kRead},
      {"boxes.jp2", Jp2WithEmptyBoxes(131072), TImageHeader::kRead},
      {"fill16mb.jpg", JpegWith(Repeat(kFill, 16 << 20)), TImageHeader::kTooLong},
      {"comments16mb.jpg", JpegWith(Repeat(kEmptyComment, 4 << 20) + kFill), TImageHeader::kTooLong},
      {"boxes16mb.jp2", Jp2WithEmptyBoxes(2 << 20), TImageHeader::kTooLong},
  };
  for (const auto& c : kCases) {
    AddFile(c.name, c.bytes);
    const std::string name = c.name;
    const char kind = name.ends_with(".jp2") ? '2' : name.ends_with(".png") ? 'p' : 'j';
    const u64 callsBefore = GetDiskCallsOnThisThread().Total(), bytesBefore = GetFileBytesReadOnThisThread();
    u32 w = 0, h = 0;
    EXPECT_EQ(ReadImageHeader(c.name, kind, &w, &h), c.header) << c.name;
    const u64 calls = GetDiskCallsOnThisThread().Total() - callsBefore;
    const u64 bytes = GetFileBytesReadOnThisThread() - bytesBefore;
    EXPECT_LE(calls, bytes / 4096 + 8) << c.name << ": system calls for " << bytes << " bytes read";
    if (c.header == TImageHeader::kRead) {
      EXPECT_EQ(w, 64u) << c.name;
      EXPECT_EQ(h, 64u) << c.name;
    } else {
      EXPECT_LE(bytes, kMaxImageHeaderBytes + 65536) << c.name << ": read past the bound";
      EXPECT_NE(LogText().find(std::string("Image ") + c.name + ": its header does not end within its first 8 MB"),
                std::string::npos)
          << c.name << "\n" << LogText();
    }
    RemoveFile(c.name);
    unlink(Path(std::string("assets/") + c.name).c_str());
  }
}

// The decoder checks a JPEG 2000 file's boxes and main header before it reads them.
TEST_F(HeaderWalkTest, AJpeg2000DecodeChecksPaddedBoxesAtAFewCallsABuffer) {
  const struct {
    const char* name;
    std::string bytes;
    bool decoded;
  } kCases[] = {
      {"boxes.jp2", Jp2WithEmptyBoxes(131072), true},
      {"boxes16mb.jp2", Jp2WithEmptyBoxes(2 << 20), false},
  };
  for (const auto& c : kCases) {
    AddFile(c.name, c.bytes);
    const u64 callsBefore = GetDiskCallsOnThisThread().Total(), bytesBefore = GetFileBytesReadOnThisThread();
    u8* pixels = nullptr;
    u32 w = 0, h = 0;
    i32 side = 0;
    EXPECT_EQ(ReadJpeg2000Image(c.name, &pixels, &w, &h, &side, nullptr), c.decoded) << c.name << "\n" << LogText();
    FreeJpeg2000Image(pixels);
    const u64 calls = GetDiskCallsOnThisThread().Total() - callsBefore;
    const u64 bytes = GetFileBytesReadOnThisThread() - bytesBefore;
    EXPECT_LE(calls, bytes / 4096 + 8) << c.name << ": system calls for " << bytes << " bytes read";
    if (!c.decoded) {
      EXPECT_NE(LogText().find("header does not end within the file's first 8 MB: refused as damaged"),
                std::string::npos)
          << LogText();
    }
  }
}

// A file cut short after it was opened reads as damaged: the length taken at open no
// longer holds, and the walk's short read says so.
TEST_F(HeaderWalkTest, AHeaderCutShortAfterTheFileOpenedIsDamaged) {
  const std::string bytes = JpegWith(Repeat(kFill, 1 << 20));
  AddFile("cut.jpg", bytes);
  TFile f;
  ASSERT_TRUE(f.Open("cut.jpg", kFileReadBinary));
  ASSERT_EQ(truncate(Path("assets/cut.jpg").c_str(), 4096), 0);
  u32 w = 0, h = 0;
  EXPECT_EQ(ReadImageHeader(&f, 'j', &w, &h), TImageHeader::kDamaged);
}

}  // namespace
