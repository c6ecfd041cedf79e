// Image headers padded to cost a step a byte: fill bytes before a JPEG's frame, empty
// segments, empty JP2 boxes. Reading them costs a few system calls a buffer of what is
// read, however long they run; a header that is damaged is refused saying what is wrong.
#include <unistd.h>

#include <string>

#include "core/files/diskfiledata.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/imageheader.h"
#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/codecs/textureimage.h"
#include "core/graphics/codecs/textureproblem.h"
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

TEST_F(HeaderWalkTest, PaddedHeadersCostAFewCallsABufferHoweverLongTheyRun) {
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"genuine.jpg", EncodeJpeg(TTestImage::Pattern(64, 64), 90)},
      {"genuine.png", EncodePng(TTestImage::Pattern(64, 64), 6, 8)},
      {"genuine.jp2", EncodeJpeg2000(TTestImage::Pattern(64, 64), 3, true)},
      {"fill1mb.jpg", JpegWith(Repeat(kFill, 1 << 20))},
      {"comments.jpg", JpegWith(Repeat(kEmptyComment, 262144) + kFill)},
      {"boxes.jp2", Jp2WithEmptyBoxes(131072)},
      {"fill16mb.jpg", JpegWith(Repeat(kFill, 16 << 20))},
      {"comments16mb.jpg", JpegWith(Repeat(kEmptyComment, 4 << 20) + kFill)},
      {"boxes16mb.jp2", Jp2WithEmptyBoxes(2 << 20)},
  };
  for (const auto& c : kCases) {
    AddFile(c.name, c.bytes);
    const std::string name = c.name;
    const char kind = name.ends_with(".jp2") ? '2' : name.ends_with(".png") ? 'p' : 'j';
    const TDiskCalls before = GetDiskCallsOnThisThread();
    const u64 bytesBefore = GetFileBytesReadOnThisThread();
    u32 w = 0, h = 0;
    const char* damage = nullptr;
    EXPECT_EQ(ReadImageHeader(c.name, kind, &w, &h, &damage), TImageHeader::kRead) << c.name << ": " << damage;
    const TDiskCalls after = GetDiskCallsOnThisThread();
    const u64 bytes = GetFileBytesReadOnThisThread() - bytesBefore;
    EXPECT_LE(after.Total() - before.Total(), bytes / 4096 + 8) << c.name << ": system calls for " << bytes << " bytes read";
    // The walk takes the file's length once, never a buffer.
    EXPECT_LE(after.stats - before.stats, 2u) << c.name;
    EXPECT_EQ(w, 64u) << c.name;
    EXPECT_EQ(h, 64u) << c.name;
    RemoveFile(c.name);
    unlink(Path(std::string("assets/") + c.name).c_str());
  }
}

// The decoder checks a JPEG 2000 file's boxes and main header before it reads them.
TEST_F(HeaderWalkTest, AJpeg2000DecodeChecksPaddedBoxesAtAFewCallsABuffer) {
  // A box of 1 MB after the file type box, in a file of a few KB.
  const std::string genuine = EncodeJpeg2000(TTestImage::Pattern(64, 64), 3, true);
  const size_t afterFileType = 12 + size_t(u8(genuine[15]));
  const std::string cutBox = genuine.substr(0, afterFileType) + std::string("\x00\x10\x00\x00xml <a/>", 12) +
                             genuine.substr(afterFileType);
  const struct {
    const char* name;
    std::string bytes;
    const char* refusal;  // null: decoded
  } kCases[] = {
      {"boxes.jp2", Jp2WithEmptyBoxes(131072), nullptr},
      {"boxes16mb.jp2", Jp2WithEmptyBoxes(2 << 20), nullptr},
      {"cutbox.jp2", cutBox, "ReadJpeg2000Image: a box of the JP2 file runs past the file's end"},
  };
  for (const auto& c : kCases) {
    AddFile(c.name, c.bytes);
    const u64 callsBefore = GetDiskCallsOnThisThread().Total(), bytesBefore = GetFileBytesReadOnThisThread();
    u8* pixels = nullptr;
    u32 w = 0, h = 0;
    i32 side = 0;
    EXPECT_EQ(ReadJpeg2000Image(c.name, &pixels, &w, &h, &side, nullptr), !c.refusal) << c.name << "\n" << LogText();
    FreeJpeg2000Image(pixels);
    const u64 calls = GetDiskCallsOnThisThread().Total() - callsBefore;
    const u64 bytes = GetFileBytesReadOnThisThread() - bytesBefore;
    EXPECT_LE(calls, bytes / 4096 + 8) << c.name << ": system calls for " << bytes << " bytes read";
    if (c.refusal) {
      EXPECT_NE(LogText().find(c.refusal), std::string::npos) << c.name << "\n" << LogText();
    }
  }
}

// A header that is damaged is refused with what is wrong with it, to the texture that
// asked for it as to any reader of the header.
TEST_F(HeaderWalkTest, DamagedHeadersSayWhatIsWrongWithThem) {
  static const char kSoi[] = "\xFF\xD8";
  const std::string app0("\xFF\xE0\x00\x04" "ab", 6);
  const std::string jpeg = std::string(kSoi, 2);
  const std::string png("\x89PNG\r\n\x1A\n", 8);
  const std::string jp2Signature("\0\0\0\x0CjP  \r\n\x87\n", 12);
  const std::string fileType("\0\0\0\x14" "ftypjp2 \0\0\0\0jp2 ", 20);
  const struct {
    const char* name;
    std::string bytes;
    const char* damage;
  } kCases[] = {
      {"segmentpastend.jpg", jpeg + std::string("\xFF\xE1\x10\x00", 4) + "exif", "a segment of its JPEG header runs past the file's end"},
      {"lengthcut.jpg", jpeg + app0 + std::string("\xFF\xE1\x10", 3), "a segment of its JPEG header runs past the file's end"},
      {"noframe.jpg", jpeg + app0, "the file ends before its JPEG frame"},
      {"fillonly.jpg", jpeg + app0 + std::string(4096, '\xFF'), "the file ends before its JPEG frame"},
      {"badmarker.jpg", jpeg + app0 + std::string("\x00\xC0", 2), "no marker where a marker belongs"},
      {"scanfirst.jpg", jpeg + std::string("\xFF\xDA\x00\x02", 4), "its JPEG scan starts before any frame"},
      {"endfirst.jpg", jpeg + app0 + std::string("\xFF\xD9", 2), "its JPEG image ends or starts again before any frame"},
      {"shortlength.jpg", jpeg + std::string("\xFF\xE1\x00\x01", 4) + "abcd", "gives a length below 2"},
      {"shortframe.jpg", jpeg + std::string("\xFF\xC0\x00\x05\x08\x00\x40", 7), "its JPEG frame is too short to hold the image size"},
      {"cut.png", png + std::string("\0\0\0\x0DIHDR", 8), "the file ends inside its PNG image header"},
      {"datafirst.png", png + std::string("\0\0\0\x0DIDAT", 8) + std::string(13, 'x'), "its PNG file does not start with an image header"},
      {"shortbox.jp2", jp2Signature + std::string("\0\0\0\x04" "free", 8), "a box of the JP2 file gives a length shorter than its own header"},
      {"boxpastend.jp2", jp2Signature + fileType + std::string("\0\x10\0\0xml <a/>", 12), "a box of the JP2 file runs past the file's end"},
      {"nocodestream.jp2", jp2Signature + fileType, "the JP2 file ends before its code-stream box"},
      {"emptycodestream.jp2", jp2Signature + fileType + std::string("\0\0\0\x20jp2c", 8) + std::string(24, '\0'), "its JPEG 2000 code stream does not start with an image header"},
      {"cutstream.jp2", std::string("\xFF\x4F\xFF\x51\x00\x29\x00\x00", 8), "its JPEG 2000 code stream ends inside its image header"},
  };
  for (const auto& c : kCases) {
    AddFile(c.name, c.bytes);
    const std::string name = c.name;
    const char kind = name.ends_with(".png") ? 'p' : name.ends_with(".jpg") ? 'j' : '2';
    u32 w = 0, h = 0;
    const char* damage = nullptr;
    EXPECT_EQ(ReadImageHeader(c.name, kind, &w, &h, &damage), TImageHeader::kDamaged) << c.name;
    EXPECT_NE(std::string(damage ? damage : "").find(c.damage), std::string::npos)
        << c.name << ": " << (damage ? damage : "(no reason)");
    u8 flags = 0;
    TTextureImage image;
    EXPECT_FALSE(LoadTextureImage(c.name, nullptr, TTextureLoadEnv(), &flags, &image)) << c.name;
    const std::string said = DescribeTextureProblem(GetTextureFailure()).CStr();
    EXPECT_NE(said.find(std::string("damaged (") + c.name + ": "), std::string::npos) << c.name << ": " << said;
    EXPECT_NE(said.find(c.damage), std::string::npos) << c.name << ": " << said;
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
