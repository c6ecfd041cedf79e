// Sweeps of generated malformed inputs through every reader of outside data. Each
// input lives in a buffer of exactly its length, so the sanitizers catch any read past
// it; the readers must end and fail cleanly.
#include <random>

#include "filetestutil.h"
#include "core/files/filemap.h"
#include "core/files/packfile.h"
#include "core/files/stringtable.h"
#include "core/files/tfile.h"
#include "core/files/txmlnode.h"

namespace {

// Lengths run from 0 to maxLength inclusive; the alphabet must not be empty, as its size is a
// divisor.
std::string RandomText(std::mt19937& rng, const std::string& alphabet, size_t maxLength) {
  std::string s(rng() % (maxLength + 1), ' ');
  for (char& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

TEST(MalformedTest, XmlReaderSurvivesGeneratedMarkup) {
  // The fixed seed repeats the same inputs on each run, so a failing text can be reproduced.
  std::mt19937 rng(12345);
  // Bytes are drawn singly, so the UTF-8 lead bytes often stand without their continuation.
  const std::string alphabet = "<>=\"/&#;!?-ab x1\xc3\xa9\xf0\n";
  for (int i = 0; i < 3000; ++i) {
    std::string text = RandomText(rng, alphabet, 48);
    std::vector<char> buffer(text.begin(), text.end());
    TXmlNode doc;
    doc.LoadBuffer(buffer.data(), (i32)buffer.size());
    doc.ToString();
    TXmlNode element;
    i32 used = element.ParseElement(buffer.data(), (i32)buffer.size(), (i & 1) != 0);
    EXPECT_LE(used, (i32)buffer.size()) << text;
  }
}

TEST_F(TFileTest, PackedXmlHeadersWithGeneratedSizesFailCleanly) {
  std::mt19937 rng(777);
  std::string text = "<doc><item a=\"1\">value</item></doc>";
  std::string good = BuildZxml(text);
  for (int i = 0; i < 300; ++i) {
    std::string block = good;
    // Half the draws are arbitrary 32-bit values, the rest lie within 4 of the true size, where
    // off-by-one errors would show. The 12 is the header: magic and two sizes.
    u32 packed = rng() % 2 ? rng() : (u32)(good.size() - 12 + (rng() % 9) - 4);
    u32 unpacked = rng() % 2 ? rng() : (u32)(text.size() + (rng() % 9) - 4);
    block.replace(4, 8, LittleEndian32(packed) + LittleEndian32(unpacked));
    block.resize(rng() % (block.size() + 1));
    std::vector<char> buffer(block.begin(), block.end());
    TXmlNode n;
    bool ok = n.LoadBuffer(buffer.data(), (i32)buffer.size());
    if (block.size() < 4) continue;  // too short to be packed: read as plain text
    // The length test comes first so that the subtraction cannot wrap. The check runs one way:
    // success demands an exact header, but an exact header may still fail to load.
    bool exact = block.size() >= 12 && packed <= block.size() - 12 && unpacked == text.size();
    if (ok) {
      EXPECT_TRUE(exact) << "packed " << packed << " unpacked " << unpacked << " length " << block.size();
    }
  }
}

TEST_F(TFileTest, PackDirectoriesWithGeneratedBytesNeverYieldEntriesOutsideThePack) {
  std::mt19937 rng(4242);
  std::string good = BuildPack({{"a.txt", "alpha"}, {"b/c.txt", "charlie"}, {"d", "delta"}});
  for (int i = 0; i < 200; ++i) {
    std::string pack = good;
    for (int flips = 1 + (int)(rng() % 4); flips > 0; --flips) pack[4 + rng() % (pack.size() - 4)] = (char)rng();
    // Keeps 4 bytes up to the whole pack, so the magic survives and the damage falls on the count,
    // directory or data.
    pack.resize(4 + rng() % (pack.size() - 3));
    std::string name = "g" + std::to_string(i) + ".qop";
    WriteBytes(Path(name), pack);
    // Leaves just this round's pack in the map; if its directory is refused, the loop below has
    // nothing to check.
    ClearFileMap();
    OpenPackFile(gFileMap, ("::" + name).c_str());
    for (const auto& entry : gFileMap) {
      TFile* f = FileOpen(entry.first.CStr(), 0);
      ASSERT_NE(f, nullptr) << "entry " << entry.first.CStr() << " of a kept directory must open";
      EXPECT_LE((size_t)f->Length(), pack.size());
      // One byte more than the entry, so the read must stop at the entry's end by itself.
      std::vector<u8> bytes((size_t)f->Length() + 1);
      EXPECT_EQ(FileRead(f, bytes.data(), (i32)bytes.size()), f->Length());
      FileClose(f);
    }
    remove(Path(name).c_str());
  }
}

TEST(MalformedTest, StringTableRowsSurviveGeneratedSpreadsheets) {
  std::mt19937 rng(99);
  const std::vector<std::string> pieces = {"<Row", "<Data", ">", "<", "</Data>", "&amp;", "&#", ";", "%", "x", " "};
  for (int i = 0; i < 1000; ++i) {
    std::string text;
    // At most 15 pieces are joined, so fewer than 16 of them can open a row.
    for (int n = (int)(rng() % 16); n > 0; --n) text += pieces[rng() % pieces.size()];
    std::vector<char> buffer(text.begin(), text.end());
    TStringTable table;
    table.AddRows(buffer.data(), (i32)buffer.size());
    EXPECT_LE(table.GetCount(), 16) << text;
  }
}

}  // namespace
