// What reading a disk file costs in system calls: a reader that steps through a file a
// byte or a few at a time pays a few calls a buffer, never a call a step; asking the
// length measures the file, one call an ask. A file that shrinks under an open handle
// reads short instead of ending the process.
#include <unistd.h>

#include <functional>

#include "filetestutil.h"
#include "core/files/diskfiledata.h"
#include "core/files/filemap.h"
#include "core/files/offsetreader.h"
#include "core/files/tfile.h"
#include "core/files/txmlnode.h"

namespace {

class DiskCallsTest : public TFileTest {};

TEST_F(DiskCallsTest, ReadersSteppingThroughAFileCostAFewCallsABuffer) {
  const std::string bytes(1 << 20, '\xFF');
  std::string xml = "<root>";
  while (xml.size() < (1u << 20)) xml += "<a b=\"c\">d</a>";
  xml += "</root>";
  WriteBytes(Path("fill.bin"), bytes);
  WriteBytes(Path("assets/big.xml"), xml);
  MountFolder("assets", TStr());
  const struct {
    const char* what;
    const std::string* file;
    u64 lengthAsks;  // Length calls the reader makes
    std::function<void(const std::string& path)> read;
  } kCases[] = {
      {"the length asked before every byte", &bytes, bytes.size() + 1,
       [](const std::string& path) {
         TFile f;
         ASSERT_TRUE(f.OpenPath(path.c_str(), kFileReadBinary));
         u8 b = 0;
         for (i32 at = 0; at < f.Length(); ++at) ASSERT_EQ(f.Read(&b, 1), 1);
       }},
      {"a seek to every byte before reading it", &bytes, 0,
       [](const std::string& path) {
         TFile f;
         ASSERT_TRUE(f.OpenPath(path.c_str(), kFileReadBinary));
         u8 b[2] = {};
         for (i32 at = 0; at + 2 <= i32(1 << 20); ++at) {
           f.Seek(at, kSeekStart);
           ASSERT_EQ(f.Read(b, 2), 2);
         }
       }},
      {"two bytes at every offset by offset", &bytes, 1,
       [](const std::string& path) {
         TFile f;
         ASSERT_TRUE(f.OpenPath(path.c_str(), kFileReadBinary));
         TOffsetReader reader(&f);
         for (u64 at = 0; at + 2 <= reader.Length(); ++at) ASSERT_NE(reader.At(at, 2), nullptr);
       }},
      {"a run of one byte passed over", &bytes, 1,
       [](const std::string& path) {
         TFile f;
         ASSERT_TRUE(f.OpenPath(path.c_str(), kFileReadBinary));
         TOffsetReader reader(&f);
         EXPECT_EQ(reader.SkipRun(1, 0xFF, ~0ull), reader.Length());
       }},
      // The parser steps back over a byte at every tag.
      {"XML read a character at a time", &xml, 1,
       [](const std::string&) {
         TXmlNode root;
         ASSERT_TRUE(root.LoadFile("big.xml"));
       }},
  };
  for (const auto& c : kCases) {
    const std::string path = Path("fill.bin");
    const TDiskCalls before = GetDiskCallsOnThisThread();
    c.read(path);
    const TDiskCalls after = GetDiskCallsOnThisThread();
    EXPECT_LE(after.opens + after.reads - before.opens - before.reads, c.file->size() / 4096 + 8) << c.what;
    // One at open, then one an ask: a length is measured by one call, not a seek there and back.
    EXPECT_LE(after.stats - before.stats, c.lengthAsks + 1) << c.what;
  }
}

TEST_F(DiskCallsTest, AFileShortenedAfterItOpenedReadsShort) {
  WriteBytes(Path("shrinks.bin"), std::string(65536, 'x'));
  TFile f;
  ASSERT_TRUE(f.OpenPath(Path("shrinks.bin").c_str(), kFileReadBinary));
  TOffsetReader reader(&f);
  ASSERT_NE(reader.At(0, 16), nullptr);
  ASSERT_EQ(truncate(Path("shrinks.bin").c_str(), 1024), 0);
  // The handle measures the file as it is now; a walk keeps the length it took, and what
  // lies past the new end is not there.
  EXPECT_EQ(f.Length(), 1024);
  EXPECT_EQ(reader.Length(), 65536u);
  EXPECT_EQ(reader.At(60000, 16), nullptr);
  EXPECT_EQ(reader.SkipRun(2048, 'x', 65536), 2048u);
  u8 buffer[64];
  f.Seek(60000, kSeekStart);
  EXPECT_EQ(f.Read(buffer, sizeof buffer), 0);
  f.Seek(1000, kSeekStart);
  EXPECT_EQ(f.Read(buffer, sizeof buffer), 24);
}

// The length and a seek from the end measure the file each time: one that grew since it
// opened gives its new length and its new bytes; the position stays where it was.
TEST_F(DiskCallsTest, LengthAndSeeksFromTheEndMeasureTheFileAsItIsNow) {
  WriteBytes(Path("grows.bin"), std::string(100, 'a'));
  TFile f;
  ASSERT_TRUE(f.OpenPath(Path("grows.bin").c_str(), kFileReadBinary));
  f.Seek(10, kSeekStart);
  ASSERT_EQ(f.Length(), 100);
  WriteBytes(Path("grows.bin"), std::string(100, 'a') + std::string(50, 'b'));
  const u64 statsBefore = GetDiskCallsOnThisThread().stats;
  EXPECT_EQ(f.Length(), 150);
  EXPECT_EQ(GetDiskCallsOnThisThread().stats - statsBefore, 1u) << "one call a length";
  EXPECT_EQ(f.Tell(), 10);
  f.Seek(-2, kSeekEnd);
  EXPECT_EQ(f.Tell(), 148);
  u8 tail[4] = {};
  EXPECT_EQ(f.Read(tail, sizeof tail), 2);
  EXPECT_EQ(tail[0], 'b');
  f.Seek(0, kSeekEnd);
  EXPECT_EQ(f.Tell(), 150);
  ASSERT_EQ(truncate(Path("grows.bin").c_str(), 20), 0);
  EXPECT_EQ(f.Length(), 20);
  f.Seek(0, kSeekEnd);
  EXPECT_EQ(f.Tell(), 20);
}

}  // namespace

namespace {

// The disk file's own buffer holds 16 KB: what straddles its edge reads as anywhere else.
TEST_F(DiskCallsTest, TextAndStepsBackReadTheSameAcrossTheBuffersEdge) {
  const size_t kEdge = 16384;
  const struct {
    const char* what;
    std::string bytes;
    i32 mode;
    std::string expected;
  } kCases[] = {
      {"CR LF across the edge", std::string(kEdge - 1, 'a') + "\r\nb", kFileReadText, std::string(kEdge - 1, 'a') + "\nb"},
      {"a lone CR at the edge", std::string(kEdge - 1, 'a') + "\rb", kFileReadText, std::string(kEdge - 1, 'a') + "\rb"},
      {"CR LF after the edge", std::string(kEdge, 'a') + "\r\n", kFileReadText, std::string(kEdge, 'a') + "\n"},
      {"binary keeps CR", std::string(kEdge - 1, 'a') + "\r\nb", kFileReadBinary, std::string(kEdge - 1, 'a') + "\r\nb"},
  };
  for (const auto& c : kCases) {
    WriteBytes(Path("edge.txt"), c.bytes);
    TFile f;
    ASSERT_TRUE(f.OpenPath(Path("edge.txt").c_str(), c.mode));
    std::string got(c.bytes.size() + 8, '\0');
    got.resize(size_t(f.Read(reinterpret_cast<u8*>(got.data()), i32(got.size()))));
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_TRUE(f.Eof()) << c.what;
    // Stepping back over each byte on either side of the edge gives it again.
    for (i32 at : {i32(kEdge) - 1, i32(kEdge)}) {
      f.Seek(at, kSeekStart);
      const i32 first = f.GetByte();
      const i32 after = f.Tell();  // past CR LF in text mode
      f.Unget();
      EXPECT_EQ(f.GetByte(), first) << c.what << " at " << at;
      EXPECT_EQ(f.Tell(), after) << c.what << " at " << at;
    }
  }
}

}  // namespace
