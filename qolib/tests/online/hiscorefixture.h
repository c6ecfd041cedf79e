// The high-score tests' fixture: a private folder with the user data folder, the
// settings a game sets, and helpers to read a client's tables.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../files/filetestutil.h"
#include "win/online/qohiscores.h"

class THiscoreTest : public TFileTest {
 protected:
  // The settings must be in place before Make builds a client, because the encryption key is
  // expected at construction. A test that wants other values changes gSettings first.
  void SetUp() override {
    TFileTest::SetUp();
    gSettings["encryptionkey"] = "k3yText";
    gSettings["gamename"] = "Sky Game";
    gSettings["version"] = "1.2";
  }

  // With save false the table lives in memory and the score file is not written. Player and mode
  // are plain parameters, so a test can switch them later on the same client.
  std::unique_ptr<TQoHiscores> Make(bool save = true, const char* player = "ann", const char* mode = "easy") {
    auto client = std::make_unique<TQoHiscores>(save);
    client->SetParameter(kHiscorePlayer, player);
    client->SetParameter(kHiscoreGameMode, mode);
    return client;
  }

  std::string LocalFile() const { return Path("user/hiscore.dat"); }

 public:
  struct Row {
    i32 rank;
    std::string name;
    i32 score;
    bool operator==(const Row& o) const { return rank == o.rank && name == o.name && score == o.score; }
  };

  // Reads by index up to GetScoreCount, with local false for the downloaded table. Names over 63
  // bytes would come back cut.
  static std::vector<Row> Rows(const TQoHiscores& client, bool local = true) {
    std::vector<Row> rows;
    for (i32 i = 0; i < client.GetScoreCount(local); ++i) {
      Row row{};
      char name[64];
      client.GetScore(local, i, &row.rank, name, sizeof name, nullptr, &row.score, nullptr, 0);
      row.name = name;
      rows.push_back(row);
    }
    return rows;
  }
};

// Lets a failed comparison print its rows, such as {1,ann,80}.
inline std::ostream& operator<<(std::ostream& out, const std::vector<THiscoreTest::Row>& rows) {
  for (const auto& r : rows) out << "{" << r.rank << "," << r.name << "," << r.score << "} ";
  return out;
}
