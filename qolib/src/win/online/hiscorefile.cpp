// The high-score client's local file: one enciphered XML document followed by the
// enciphered checksum of the enciphered bytes.
#include <cstring>
#include <vector>

#include "core/base/log.h"
#include "core/files/filemap.h"
#include "core/files/safewriter.h"
#include "core/files/tfile.h"
#include "core/files/txmlnode.h"
#include "win/online/hiscoredata.h"
#include "win/online/hiscorefile.h"
#include "win/online/qohiscores.h"

namespace {

constexpr const char* kLocalFile = "user:hiscore.dat";
// The four checksum bytes take up eight once enciphered.
constexpr i32 kChecksumBytes = 8;
// Far beyond what a machine's scores, medals and logins take.
constexpr i32 kMaxLocalFile = 64 << 20;

TStr Attr(TXmlNode* node, const char* name) { return node->GetAttribute(name); }

void SetIfPresent(TXmlNode* node, const char* name, const TStr& value) {
  if (!value.IsEmpty()) node->SetAttribute(name, value.CStr());
}

}  // namespace

// The bytes 1, 2, 3, 4, 5 leave 1^5 = 4, 2, 3 and 4 in the accumulators, which reads as
// 0x04030204. No data gives 0.
u32 HiscoreChecksum(const u8* data, u32 size) {
  u8 sum[4] = {0, 0, 0, 0};
  for (u32 i = 0; i < size; ++i) sum[i % 4] ^= data[i];
  return u32(sum[0]) | u32(sum[1]) << 8 | u32(sum[2]) << 16 | u32(sum[3]) << 24;
}

// Writes all logins, local scores and medals anew each time, as "user", "score" and "medals"
// elements side by side without a common root. Load expects the same names and the same layout of
// body and checksum, so the two must change together.
void TQoHiscores::Save() {
  TQoHiscoresData& d = *mData;
  if (!d.mSaveEnabled || gUserDataDir.IsEmpty()) return;
  TStr document = "<?xml version=\"1.0\"?>\n";
  for (const auto& [player, user] : d.mUsers) {
    TXmlNode node("user");
    node.SetAttribute("player", user.mPlayer.CStr());
    node.SetAttribute("name", user.mName.CStr());
    node.SetAttribute("pass", user.mPass.CStr());
    document += node.ToString();
  }
  for (const auto& [mode, table] : d.mLocalTables) {
    TXmlNode node("score");
    node.SetAttribute("name", table->mName.CStr());
    for (const THiscoreEntry& entry : table->mEntries) {
      TXmlNode* row = node.AddChild("row");
      row->SetAttribute("rank", entry.mRank);
      row->SetAttribute("score", entry.mScore);
      row->SetAttribute("submit", entry.mSubmitted ? 1 : 0);
      SetIfPresent(row, "guid", entry.mGuid);
      SetIfPresent(row, "name", entry.mName);
      SetIfPresent(row, "gameData", entry.mGameData);
      SetIfPresent(row, "serverData", entry.mServerData);
      SetIfPresent(row, "version", entry.mVersion);
    }
    document += node.ToString();
  }
  for (const auto& [player, list] : d.mMedals) {
    TXmlNode node("medals");
    // A medal list doesn't know its player, so the map key is written; Load files the list under
    // it again.
    node.SetAttribute("user", player.CStr());
    for (const THiscoreMedal& medal : *list) {
      TXmlNode* child = node.AddChild("medal");
      child->SetAttribute("medalname", medal.mName.CStr());
      child->SetAttribute("type", medal.mPer.CStr());
      child->SetAttribute("mode", medal.mMode.CStr());
      child->SetAttribute("gameData", medal.mGameData.CStr());
      child->SetAttribute("submit", medal.mSubmitted ? 1 : 0);
    }
    document += node.ToString();
  }
  // The document with its terminating zero byte.
  const u32 plainSize = u32(document.Length()) + 1;
  // Without an output buffer the call only tells the size needed, so here a positive result is
  // good. The second call fills the buffer and reports success as 0.
  const i32 needed = d.mCipher->Encrypt(reinterpret_cast<const u8*>(document.CStr()), plainSize, nullptr, 0, false);
  if (needed <= 0) return;
  // Body and checksum share one buffer and reach the disk in a single write.
  std::vector<u8> bytes(size_t(needed) + kChecksumBytes);
  if (d.mCipher->Encrypt(reinterpret_cast<const u8*>(document.CStr()), plainSize, bytes.data(), u32(needed), false) != 0)
    return;
  // Taken over the enciphered bytes, so that Load can test the file before it deciphers the body.
  const u32 checksum = HiscoreChecksum(bytes.data(), u32(needed));
  // Split by hand, lowest byte first, to match how Load puts the value together whatever the
  // machine's byte order.
  const u8 sum[4] = {u8(checksum), u8(checksum >> 8), u8(checksum >> 16), u8(checksum >> 24)};
  if (d.mCipher->Encrypt(sum, 4, bytes.data() + needed, kChecksumBytes, false) != 0) return;
  const TStr path = RealPathForWriting(kLocalFile);
  if (path.IsEmpty()) return;
  // Scores and remembered logins are the player's own: nobody else may read them, also
  // when the file was made readable by others before.
  TStr reason;
  // A failed write is logged and no more; the records in memory stay as they are.
  if (!WriteFileSafely(path, bytes.data(), bytes.size(), &reason, kPrivateFileMode))
    LogPrintf("HiScores: Couldn't save the score file %s: %s.\n", path.CStr(), reason.CStr());
}

// Reads the file that Save wrote and adds its records to the maps, replacing those with the same
// key. Up to the parsing each failure returns with the maps untouched, so a missing or damaged
// file means starting without saved data.
void TQoHiscores::Load() {
  TQoHiscoresData& d = *mData;
  TFile file;
  if (!file.Open(kLocalFile, kFileReadBinary)) return;
  const i32 length = file.Length();
  // A file needs at least one byte besides the checksum, and the upper limit is tested before the
  // buffer is allocated.
  if (length <= kChecksumBytes || length > kMaxLocalFile) return;
  std::vector<u8> bytes(static_cast<size_t>(length));
  if (file.Read(bytes.data(), length) != length) return;
  // The checksum is the file's last eight bytes: of 108 bytes, 100 are body.
  const u32 bodySize = u32(length - kChecksumBytes);
  u8 stored[kChecksumBytes] = {};
  // Besides deciphering without an error, the checksum must come out as exactly four bytes.
  const bool sumOk = d.mCipher->Decrypt(bytes.data() + bodySize, kChecksumBytes, stored, sizeof stored, false) == 0 &&
                     d.mCipher->GetLastSize() == 4;
  const u32 expected = u32(stored[0]) | u32(stored[1]) << 8 | u32(stored[2]) << 16 | u32(stored[3]) << 24;
  std::vector<u8> plain(bodySize);
  // The tests run from left to right, so the body is deciphered only after its checksum has
  // matched.
  if (!sumOk || expected != HiscoreChecksum(bytes.data(), bodySize) ||
      d.mCipher->Decrypt(bytes.data(), bodySize, plain.data(), i32(plain.size()), false) != 0) {
    LogPrintf("HiScores: Checksum did not match! Ignoring saved score data.\n");
    return;
  }
  // Belongs to the latest Decrypt call, so it must be read before the cipher is used again.
  const u32 plainSize = d.mCipher->GetLastSize();
  TXmlNode root;
  // The text ends at the zero byte that Save enciphered with it; plainSize bounds the search
  // should that byte be absent.
  root.LoadText(reinterpret_cast<const char*>(plain.data()), i32(strnlen(reinterpret_cast<const char*>(plain.data()), plainSize)));
  TStr name;
  TXmlNode* node;
  for (root.BeginChildren(); root.NextChild(&name, &node);) {
    if (name == "user") {
      const TStr player = Attr(node, "player");
      d.mUsers[player] = THiscoreUser{player, Attr(node, "name"), Attr(node, "pass")};
    } else if (name == "score" && node->FindChild("row")) {
      // Only a "score" element with rows gets here. A table emptied by DeletePlayer is thus not
      // loaded again, and AddLocalScore makes a fresh one when needed.
      auto table = std::make_unique<THiscoreTable>();
      table->mName = Attr(node, "name");
      TStr rowName;
      TXmlNode* row;
      for (node->BeginChildren(); node->NextChild(&rowName, &row);) {
        if (rowName != "row") continue;
        THiscoreEntry entry;
        entry.mRank = Attr(row, "rank").ToInt();
        entry.mScore = Attr(row, "score").ToInt();
        entry.mSubmitted = Attr(row, "submit").ToInt() >= 1;
        entry.mGuid = Attr(row, "guid");
        entry.mName = Attr(row, "name");
        entry.mGameData = Attr(row, "gameData");
        entry.mServerData = Attr(row, "serverData");
        entry.mVersion = Attr(row, "version");
        // Rows keep the file's order and their stored ranks. Nothing is sorted here, so the
        // best-first order that AddLocalScore and GetPlayerScore count on comes from the file.
        table->mEntries.push_back(entry);
      }
      // std::move is only a cast; the assignment empties the pointer after the key has been read
      // through it.
      d.mLocalTables[table->mName] = std::move(table);
    } else if (name == "medals" && !Attr(node, "user").IsEmpty()) {
      auto list = std::make_unique<THiscoreMedalList>();
      TStr medalName;
      TXmlNode* medal;
      for (node->BeginChildren(); node->NextChild(&medalName, &medal);) {
        if (medalName != "medal") continue;
        list->push_back(THiscoreMedal{Attr(medal, "medalname"), Attr(medal, "type"), Attr(medal, "mode"),
                                      Attr(medal, "gameData"), Attr(medal, "submit").ToInt() >= 1});
      }
      d.mMedals[Attr(node, "user")] = std::move(list);
    }
  }
}

// Both texts are optional, and what the file lacks keeps its earlier value. The "defaulterror"
// text replaces Poll's built-in connection error.
void TQoHiscores::LoadTexts() {
  TXmlNode root;
  if (!root.LoadFile("::hiscore.xml")) return;
  TXmlNode* hiscore = root.FindChild("hiscore");
  if (!hiscore) return;
  if (TXmlNode* language = hiscore->FindChild("language")) {
    mData->mLanguage = language->GetText();
    mData->mLanguageFixed = true;
  }
  if (TXmlNode* error = hiscore->FindChild("defaulterror")) mData->mDefaultError = error->GetText();
}
