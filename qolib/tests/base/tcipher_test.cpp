/*
 * Tests a text and buffer cipher from the bottom up: Blowfish on raw blocks, then Base64, then
 * TCipher, which adds a key format, padding and error reports to both. Known vectors fix the two
 * lower layers, so the TCipher tests can use them to look inside its output. TCipher returns 0
 * when done or the size needed when the output is too small; the size written and the error are
 * kept in the object until its next call. Tests read them before calling again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/base/base64.h"
#include "core/base/tblowfish.h"
#include "core/base/tcipher.h"

namespace {

// Works on digit pairs; a last digit without a partner is dropped, and text that isn't hex makes
// stoul throw.
std::vector<u8> FromHex(const std::string& hex) {
  std::vector<u8> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(u8(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Upper case, because the results are compared as text with the vectors above the tests.
std::string ToHex(const u8* data, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 15];
  }
  return text;
}

// Leaves out the terminator, so a text key is exactly as long as its characters.
std::vector<u8> Bytes(const std::string& text) { return std::vector<u8>(text.begin(), text.end()); }

// Published Blowfish test vectors: key, plaintext, ciphertext.
struct BlowfishVector {
  // Hex text: `plain` and `cipher` are one block of 8 bytes, while `key` varies in length.
  std::string key, plain, cipher;
};
const BlowfishVector kBlowfishVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    // Variable key lengths (1, 8 and 9 bytes) over the same plaintext.
    {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
    {"F0E1D2C3B4A59687", "FEDCBA9876543210", "E87A244E2CC85E82"},
    {"F0E1D2C3B4A5968778", "FEDCBA9876543210", "15750E7A4F4EC577"},
};

TEST(TBlowfish, MatchesPublishedTestVectors) {
  for (const BlowfishVector& v : kBlowfishVectors) {
    std::vector<u8> key = FromHex(v.key), block = FromHex(v.plain);
    // The key is set at construction, so each vector needs its own object. Both directions work in
    // place, and deciphering must bring back the plain text from the same buffer.
    TBlowfish cipher(key.data(), u32(key.size()));
    cipher.EncryptBuffer(block.data(), 8);
    EXPECT_EQ(ToHex(block.data(), 8), v.cipher) << "key " << v.key << ", plain " << v.plain;
    cipher.DecryptBuffer(block.data(), 8);
    EXPECT_EQ(ToHex(block.data(), 8), v.plain) << "key " << v.key;
  }
}

TEST(TBlowfish, TextKeyVectors) {
  struct Case {
    std::string key, plain, cipher;
  } cases[] = {
      {"abcdefghijklmnopqrstuvwxyz", "424C4F5746495348", "324ED0FEF413A203"},  // "BLOWFISH"
      {"Who is John Galt?", "FEDCBA9876543210", "CC91732B8022F684"},
  };
  for (const Case& c : cases) {
    std::vector<u8> key = Bytes(c.key), block = FromHex(c.plain);
    TBlowfish cipher(key.data(), u32(key.size()));
    cipher.EncryptBuffer(block.data(), 8);
    EXPECT_EQ(ToHex(block.data(), 8), c.cipher) << "key \"" << c.key << "\"";
  }
}

TEST(TBlowfish, BlocksAreEncipheredIndependently) {
  std::vector<u8> key = Bytes("key");
  TBlowfish cipher(key.data(), 3);
  // Two equal blocks of 8 bytes and one byte left over, which makes 17.
  std::vector<u8> data = FromHex("0011223344556677001122334455667788");
  cipher.EncryptBuffer(data.data(), u32(data.size()));
  EXPECT_EQ(ToHex(data.data(), 8), ToHex(data.data() + 8, 8));  // electronic codebook
  EXPECT_EQ(data[16], 0x88);                                    // partial block untouched
  cipher.DecryptBuffer(data.data(), u32(data.size()));
  EXPECT_EQ(ToHex(data.data(), data.size()), "0011223344556677001122334455667788");
}

// RFC 4648, section 10.
struct Base64Vector {
  std::string plain, encoded;
};
const Base64Vector kBase64Vectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesTheRfcVectors) {
  for (const Base64Vector& v : kBase64Vectors) {
    std::vector<u8> in = Bytes(v.plain);
    // Sized without room for a terminator, since the encoder writes none. Any place it failed to
    // fill would keep its question mark and spoil the comparison.
    std::string out(Base64EncodedLength(u32(in.size())), '?');
    EXPECT_EQ(Base64Encode(out.data(), in.data(), u32(in.size())), v.encoded.size()) << v.plain;
    EXPECT_EQ(out, v.encoded) << "\"" << v.plain << "\"";
  }
}

TEST(Base64, DecodesTheRfcVectorsWithAndWithoutPadding) {
  for (const Base64Vector& v : kBase64Vectors) {
    // For text without "=" find returns npos, and substr then keeps the whole text.
    std::string unpadded = v.encoded.substr(0, v.encoded.find('='));
    for (const std::string& text : {v.encoded, unpadded}) {
      EXPECT_TRUE(Base64IsValid(text.data(), u32(text.size()))) << text;
      // One guard byte follows the promised length. That length is an upper bound: "Zg==" reserves
      // 3 bytes but decodes to 1, so the real size has to come from the return value.
      std::vector<u8> out(Base64DecodedLength(u32(text.size())) + 1, 0xEE);
      u32 n = Base64Decode(out.data(), text.data(), u32(text.size()));
      EXPECT_EQ(std::string(out.begin(), out.begin() + n), v.plain) << "\"" << text << "\"";
      EXPECT_EQ(out[Base64DecodedLength(u32(text.size()))], 0xEE)
          << "wrote past the decoded length: " << text;
    }
  }
}

TEST(Base64, LengthFormulas) {
  EXPECT_EQ(Base64EncodedLength(0), 0u);
  EXPECT_EQ(Base64EncodedLength(1), 4u);
  EXPECT_EQ(Base64EncodedLength(3), 4u);
  EXPECT_EQ(Base64EncodedLength(4), 8u);
  // The exact result, 1431655765 groups of 4, is 5726623060 and doesn't fit in 32 bits.
  EXPECT_EQ(Base64EncodedLength(0xFFFFFFFFu), 0xFFFFFFFFu);  // saturates
  EXPECT_EQ(Base64DecodedLength(0), 0u);
  EXPECT_EQ(Base64DecodedLength(4), 3u);
  // A started group counts in full: 5 characters make two groups, so 6 bytes.
  EXPECT_EQ(Base64DecodedLength(5), 6u);
  EXPECT_EQ(Base64DecodedLength(0xFFFFFFFFu), 0xC0000000u);
}

TEST(Base64, RejectsMalformedText) {
  // A single leftover character holds only 6 bits, too few for a byte, so "Z" and "Zm9vY" fail.
  // Spaces and line breaks are refused as well, not skipped.
  const char* bad[] = {"Zm9v!", "Z", "Zm9vY", "Zg===", "Zm=9", "Zm9v====", "=", "Zm 9v", "Zm9v\nYg=="};
  for (const char* text : bad) EXPECT_FALSE(Base64IsValid(text, u32(strlen(text)))) << "\"" << text << "\"";
  // Padding may be absent or incomplete: "Zg", "Zg=" and "Zg==" are equally valid.
  const char* good[] = {"", "Zg", "Zg=", "Zg==", "Zm8", "Zm8=", "+/+/", "AAAA"};
  for (const char* text : good) EXPECT_TRUE(Base64IsValid(text, u32(strlen(text)))) << "\"" << text << "\"";
}

TEST(Base64, DecoderWithoutValidationNeverWritesPastItsLength) {
  // The decoder does no checking of its own, so the result for such text is left open; only the
  // bound on what it writes is tested. "\xff\x80" covers bytes above the alphabet, which are
  // negative where char is signed.
  const char* texts[] = {"!!!!", "A===", "====", "\xff\x80", "Zm9v!"};
  for (const char* text : texts) {
    u32 size = u32(strlen(text));
    std::vector<u8> out(Base64DecodedLength(size) + 1, 0xEE);
    EXPECT_LE(Base64Decode(out.data(), text, size), Base64DecodedLength(size)) << text;
    EXPECT_EQ(out.back(), 0xEE) << text;
  }
}

// With a null output Encrypt only reports the size it needs. A size that is already a multiple of
// 8 gets a whole extra block, 8 becoming 16, so that there is always a count to read back when
// deciphering.
TEST(TCipher, PaddingAlwaysAddsOneToEightBytes) {
  TCipher cipher("secretkey");
  struct Case {
    u32 size, enciphered;
  } cases[] = {{0, 8}, {1, 8}, {7, 8}, {8, 16}, {9, 16}, {16, 24}};
  std::vector<u8> data(32, 'x');
  for (const Case& c : cases) {
    EXPECT_EQ(cipher.Encrypt(data.data(), c.size, nullptr, 0, false), i32(c.enciphered)) << "size " << c.size;
    // Base64 form: the encoded text plus its terminating zero.
    EXPECT_EQ(cipher.Encrypt(data.data(), c.size, nullptr, 0, true),
              i32(Base64EncodedLength(c.enciphered) + 1))
        << "size " << c.size;
  }
}

TEST(TCipher, PaddingBytesHoldTheirCount) {
  // Deciphering by hand with the same key shows the padding bytes.
  TCipher cipher("secretkey");
  std::string key = TCipher::FormKeyText("secretkey").CStr();
  u8 keyBytes[9];
  // The 12 characters of the key text are Base64 for 9 bytes, and these are the actual Blowfish
  // key.
  ASSERT_EQ(Base64Decode(keyBytes, key.data(), 12), 9u);
  TBlowfish raw(keyBytes, 9);
  u8 out[16];
  ASSERT_EQ(cipher.Encrypt(reinterpret_cast<const u8*>("abc"), 3, out, sizeof(out), false), 0);
  ASSERT_EQ(cipher.GetLastSize(), 8u);
  raw.DecryptBuffer(out, 8);
  // "abc" is 61 62 63, and the five bytes missing from the block each hold 05.
  EXPECT_EQ(ToHex(out, 8), "6162630505050505");
}

TEST(TCipher, SmallOutputBufferGetsTheSizeAndIsNotTouched) {
  TCipher cipher("k");
  const u8 data[5] = {1, 2, 3, 4, 5};
  u8 out[8];
  memset(out, 0xEE, sizeof(out));
  // One byte short: the call returns the 8 it needs and writes nothing, not even a part.
  EXPECT_EQ(cipher.Encrypt(data, 5, out, 7, false), 8);
  for (u8 b : out) EXPECT_EQ(b, 0xEE);
  EXPECT_EQ(cipher.Encrypt(data, 5, out, 8, false), 0);
  EXPECT_EQ(cipher.GetLastSize(), 8u);
  u8 plain[5];
  // The size needed is the 5 bytes of data, not the 8 of the block, so the padding must be read
  // before the output size is judged.
  EXPECT_EQ(cipher.Decrypt(out, 8, plain, 4, false), 5);
  // A null output asks for the size, whatever capacity is passed with it.
  EXPECT_EQ(cipher.Decrypt(out, 8, nullptr, 100, false), 5);
  EXPECT_EQ(cipher.Decrypt(out, 8, plain, 5, false), 0);
  EXPECT_EQ(cipher.GetLastSize(), 5u);
  EXPECT_EQ(memcmp(plain, data, 5), 0);
}

TEST(TCipher, BuffersRoundTripInBothForms) {
  TCipher cipher("roundtrip");
  for (bool base64 : {false, true}) {
    // Covers empty data, partial blocks, one and two full blocks and one byte more. The largest
    // case, 17, becomes 24 bytes or 33 with Base64 and terminator, which fits in 64.
    for (u32 size = 0; size <= 17; ++size) {
      std::vector<u8> data(size);
      for (u32 i = 0; i < size; ++i) data[i] = u8(i * 37 + 1);
      std::vector<u8> enciphered(64), plain(64, 0xEE);
      ASSERT_EQ(cipher.Encrypt(data.data(), size, enciphered.data(), 64, base64), 0);
      // Saved now because Decrypt overwrites the last size.
      u32 encipheredSize = cipher.GetLastSize();
      if (base64) {
        EXPECT_EQ(enciphered[encipheredSize - 1], 0) << "terminator, size " << size;
      }
      // The Base64 form is read up to its terminator, which the size may include.
      ASSERT_EQ(cipher.Decrypt(enciphered.data(), encipheredSize, plain.data(), 64, base64), 0)
          << "size " << size << ", base64 " << base64;
      EXPECT_EQ(cipher.GetLastError(), kCipherOk);
      ASSERT_EQ(cipher.GetLastSize(), size) << "base64 " << base64;
      // An empty vector may have a null data pointer, which memcmp must not be given.
      if (size > 0) {
        EXPECT_EQ(memcmp(plain.data(), data.data(), size), 0) << "size " << size << ", base64 " << base64;
      }
    }
  }
}

TEST(TCipher, StringsRoundTripAndEmptyTextSurvives) {
  TCipher cipher("string key");
  for (const char* text : {"", "a", "hello world", "exactly8", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac 100"}) {
    TStr enciphered = cipher.EncryptString(text);
    // Even an empty text yields a full block of padding, so its enciphered form is never empty.
    EXPECT_FALSE(enciphered.IsEmpty()) << text;
    EXPECT_TRUE(Base64IsValid(enciphered.CStr(), u32(enciphered.Length()))) << text;
    EXPECT_STREQ(cipher.DecryptString(enciphered).CStr(), text);
    // For the empty text the result looks the same as a failure; only the error code tells them
    // apart.
    EXPECT_EQ(cipher.GetLastError(), kCipherOk) << text;
  }
}

TEST(TCipher, DecryptStringStopsAtTheFirstZeroByte) {
  TCipher cipher("zero");
  const u8 data[] = {'a', 'b', 0, 'c', 'd'};
  char out[32];
  ASSERT_EQ(cipher.Encrypt(data, sizeof(data), out, sizeof(out), true), 0);
  // The buffer form carries all five bytes, but a text result ends at the first zero, so binary
  // data needs Decrypt.
  EXPECT_STREQ(cipher.DecryptString(out).CStr(), "ab");
}

TEST(TCipher, WrongKeyGivesOtherTextOrNothing) {
  TStr enciphered = TCipher("right key").EncryptString("the plain text");
  TCipher wrong("wrong key");
  TStr result = wrong.DecryptString(enciphered);
  EXPECT_STRNE(result.CStr(), "the plain text");
  // A wrong key usually leaves invalid padding and an empty result, but the last byte can look
  // valid by chance. Both outcomes are accepted, as long as an empty result comes with an error.
  if (result.IsEmpty()) {
    EXPECT_NE(wrong.GetLastError(), kCipherOk);
  }
}

TEST(TCipher, KeysDifferingOnlyInTheLastThreeCharactersAreTheSame) {
  // Both keys share their first nine characters; the last three of the twelve are replaced by a
  // fixed ending. A change within the first nine, even of case only, gives another cipher.
  TStr a = TCipher("abcdefghiXYZ").EncryptString("text");
  TStr b = TCipher("abcdefghi123").EncryptString("text");
  EXPECT_STREQ(a.CStr(), b.CStr());
  EXPECT_STRNE(a.CStr(), TCipher("Abcdefghi123").EncryptString("text").CStr());
}

TEST(TCipher, KeyTextIsCompletedFromTheFillerOrCut) {
  TStr formed = TCipher::FormKeyText("abc");
  ASSERT_EQ(formed.Length(), 12);
  EXPECT_EQ(memcmp(formed.CStr(), "abc", 3), 0);
  // Completing the short key by hand gives the same cipher.
  std::string full = std::string("abc") + std::string(formed.CStr() + 3, 6) + "!!!";
  // The "!!!" takes the three places that get replaced, so it has no effect on the key.
  EXPECT_STREQ(TCipher("abc").EncryptString("x").CStr(), TCipher(full.c_str()).EncryptString("x").CStr());
  // A long key is cut to its first twelve characters.
  EXPECT_STREQ(TCipher("abcdefghijklmnop").EncryptString("x").CStr(),
               TCipher("abcdefghijkl").EncryptString("x").CStr());
  EXPECT_EQ(TCipher::FormKeyText("").Length(), 12);
  // The empty and the full-length key end in the same three characters.
  EXPECT_STREQ(TCipher::FormKeyText("").CStr() + 9, TCipher::FormKeyText("abcdefghijkl").CStr() + 9);
}

TEST(TCipher, Base64WithoutFinalPaddingDecryptsLikeThePaddedText) {
  TCipher cipher("pad");
  // Seven bytes are padded to 8, and 8 bytes leave a last group of two, hence one "=" after 11
  // characters.
  TStr enciphered = cipher.EncryptString("1234567");  // 8 bytes: one "=" of padding
  std::string text = enciphered.CStr();
  ASSERT_EQ(text.back(), '=');
  text.pop_back();
  EXPECT_STREQ(cipher.DecryptString(text.c_str()).CStr(), "1234567");
}

TEST(TCipher, DamagedInputFailsClearlyAndWritesNothing) {
  TCipher cipher("damage");
  u8 enciphered[16];
  const u8 plain[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(cipher.Encrypt(plain, 10, enciphered, 16, false), 0);
  u8 flipped[16];
  memcpy(flipped, enciphered, 16);
  // Blocks are independent, so the first one still deciphers correctly. It must not reach the
  // output all the same.
  flipped[15] ^= 0x40;  // scrambles the block that holds the padding

  struct Case {
    const char* what;
    const u8* data;
    u32 size;
    bool base64;
    TCipherError error;
  } cases[] = {
      {"empty input", enciphered, 0, false, kCipherBadLength},
      {"partial block", enciphered, 15, false, kCipherBadLength},
      {"damaged last block", flipped, 16, false, kCipherBadPadding},
      {"character outside the alphabet", reinterpret_cast<const u8*>("AAAA*AAAAAAA"), 12, true,
       kCipherBadBase64},
      {"too much padding", reinterpret_cast<const u8*>("AAAAAAAAAA==="), 13, true, kCipherBadBase64},
      {"Base64 of a partial block", reinterpret_cast<const u8*>("AAAA"), 4, true, kCipherBadLength},
      {"null data", nullptr, 8, false, kCipherBadArgument},
  };
  for (const Case& c : cases) {
    u8 out[32];
    memset(out, 0xEE, sizeof(out));
    // Here 0 doesn't mean success: it is returned for errors too, so callers must look at
    // GetLastError.
    EXPECT_EQ(cipher.Decrypt(c.data, c.size, out, sizeof(out), c.base64), 0) << c.what;
    EXPECT_EQ(cipher.GetLastError(), c.error) << c.what;
    EXPECT_EQ(cipher.GetLastSize(), 0u) << c.what;
    // An untouched buffer shows that the input is checked to its end before any output is written.
    for (u8 b : out) ASSERT_EQ(b, 0xEE) << c.what;
  }
  EXPECT_TRUE(cipher.DecryptString("not base64!").IsEmpty());
  EXPECT_EQ(cipher.GetLastError(), kCipherBadBase64);
}

}  // namespace
