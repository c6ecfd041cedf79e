// The high-score client's local file: any document, enciphered with a checksum that
// matches (so the reader gets past it), or any raw bytes; then every table is read back
// and changed (saving stays off: its fsync would make each run slow).
#include <vector>

#include "core/base/settingsstore.h"
#include "core/base/tcipher.h"
#include "fuzzsupport.h"
#include "win/online/hiscorefile.h"
#include "win/online/qohiscores.h"

namespace {

constexpr const char* kKey = "fuzzkey";

// The result is the enciphered document followed by an 8-byte tail holding its enciphered
// checksum. The document gains a terminating NUL before it is enciphered, and a failed encryption
// gives an empty string, so the target then writes an empty file.
std::string Enciphered(const std::string& document) {
  TCipher cipher(kKey);
  std::string plain = document + '\0';
  // The 16 spare bytes leave the cipher room to write more than the plain text; the resize below
  // trims the body to what it produced.
  std::vector<u8> body(plain.size() + 16);
  if (cipher.Encrypt(reinterpret_cast<const u8*>(plain.data()), u32(plain.size()), body.data(), u32(body.size()), false) != 0)
    return std::string();
  body.resize(cipher.GetLastSize());
  // The sum is taken over the enciphered bytes, not the plain text, and stored low byte first:
  // 0x11223344 becomes 44 33 22 11.
  const u32 sum = HiscoreChecksum(body.data(), u32(body.size()));
  const u8 bytes[4] = {u8(sum), u8(sum >> 8), u8(sum >> 16), u8(sum >> 24)};
  u8 tail[8];
  cipher.Encrypt(bytes, 4, tail, sizeof tail, false);
  return std::string(body.begin(), body.end()) + std::string(reinterpret_cast<const char*>(tail), 8);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({
      std::string(1, '\0') +
          "<?xml version=\"1.0\"?>\n<user player=\"ann\" name=\"on\" pass=\"pw\"></user>"
          "<score name=\"easy\"><row rank=\"1\" score=\"50\" submit=\"0\" guid=\"0123\" name=\"ann\"></row>"
          "<row rank=\"2\" score=\"40\" submit=\"1\" name=\"bob\" gameData=\"x\"></row></score>"
          "<medals user=\"ann\"><medal medalname=\"Gold\" type=\"type\" mode=\"easy\" gameData=\"\" submit=\"0\"></medal></medals>",
  });
  FuzzFolder();
  // The client must decipher with the key Enciphered uses, or the well-formed documents would not
  // get past its checksum.
  gSettings["encryptionkey"] = kKey;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TFuzzInput input = SplitChoice(data, size, 2);
  // The file has to be in place before the client is built below. Choice 0 wraps the input as a
  // valid file, choice 1 writes it raw.
  WriteFuzzFile("user/hiscore.dat", input.mChoice == 0 ? Enciphered(input.mRest) : input.mRest);
  TQoHiscores client(false);
  for (const char* mode : {"easy", "hard", ""}) {
    client.SetParameter(kHiscoreGameMode, mode);
    client.SetParameter(kHiscorePlayer, "ann");
    char name[16], gameData[16];
    for (i32 i = 0; i < client.GetScoreCount(true); ++i)
      client.GetScore(true, i, nullptr, name, sizeof name, nullptr, nullptr, gameData, sizeof gameData);
    for (i32 i = 0; i < client.GetMedalCount(); ++i) client.GetMedal(i, nullptr, nullptr, nullptr, nullptr);
    client.GetPlayerScore(0, nullptr, nullptr, gameData, sizeof gameData);
  }
  client.AddLocalScore(7, true, "g");
  return 0;
}
