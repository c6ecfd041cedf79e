// The one writer of whole files: what it replaces, what it refuses, what it leaves behind
// when a step fails, and the in-place write for a folder that takes no new file.
#include "core/files/safewriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "filetestutil.h"

namespace {

// The tests judge a write by what the disk shows afterwards: the target's bytes, its mode bits and
// the exact list of names in its folder, where a temporary file left behind shows as one name too
// many. Most go through the one-call Write; those that need something to happen between the
// writer's steps drive a TSafeWriter by hand.
class SafeWriterTest : public TFileTest {
 protected:
  // Uses lstat, so a link is judged itself and not what it points to. A failed lstat gives
  // 0xFFFFFFFF, which no real mode can equal, as those are cut to 07777; a missing file thus fails
  // a comparison.
  static u32 ModeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? u32(st.st_mode & 07777) : 0xFFFFFFFFu;
  }
  static bool Write(const std::string& path, const std::string& bytes, TStr* reason = nullptr, u32 mode = kNewFileMode) {
    return WriteFileSafely(path.c_str(), bytes.data(), bytes.size(), reason, mode);
  }
};

TEST_F(SafeWriterTest, ANewFileGetsTheBytesAndTheAskedModeAndNothingElseIsLeft) {
  // The umask belongs to the whole process, so it is pinned for the three writes and put back at
  // once. With 022, 0666 becomes 0644, while 0600 has no bit to lose.
  const mode_t mask = umask(022);
  EXPECT_TRUE(Write(Path("user/new.txt"), "fresh"));
  EXPECT_TRUE(Write(Path("user/secret.dat"), "mine", nullptr, 0600));
  EXPECT_TRUE(Write(Path("user/empty.txt"), ""));
  umask(mask);
  EXPECT_EQ(ReadBytes(Path("user/new.txt")), "fresh");
  EXPECT_EQ(ModeOf(Path("user/new.txt")), 0644u) << "0666 less the umask";
  EXPECT_EQ(ModeOf(Path("user/secret.dat")), 0600u);
  EXPECT_TRUE(PathExists(Path("user/empty.txt")));
  EXPECT_EQ(FolderNames(Path("user")), (std::vector<std::string>{"empty.txt", "new.txt", "secret.dat"}));
}

TEST_F(SafeWriterTest, AReplacedFileKeepsItsModeWhateverTheNewFileModeIsAsked) {
  for (u32 mode : {0600u, 0640u, 0664u}) {
    const std::string path = Path("user/kept.txt");
    // The old bytes are longer than "new", so a tail left from them would show in the comparison.
    WriteBytes(path, "old contents, longer than the new");
    chmod(path.c_str(), mode);
    EXPECT_TRUE(Write(path, "new", nullptr, 0666)) << std::oct << mode;
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
  }
}

TEST_F(SafeWriterTest, APrivateWriteTakesReadAndWriteFromOthersButKeepsTheOwnersBits) {
  // The mode afterwards is the old one cut to the owner's bits (before & 0700). The last row is
  // 0744: the owner's execute bit survives and the reading bits of group and others go, which
  // leaves 0700.
  const struct {
    u32 before, after;
  } cases[] = {{0644, 0600}, {0666, 0600}, {0640, 0600}, {0600, 0600}, {0400 | 0200 | 0100 | 0044, 0700}};
  for (const auto& c : cases) {
    const std::string path = Path("user/scores.dat");
    WriteBytes(path, "old");
    chmod(path.c_str(), c.before);
    EXPECT_TRUE(Write(path, "new", nullptr, kPrivateFileMode)) << std::oct << c.before;
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(ModeOf(path), c.after) << std::oct << c.before;
  }
}

TEST_F(SafeWriterTest, AModeChangedDuringTheWriteIsNarrowedToButNeverWidened) {
  const mode_t mask = umask(022);
  // A file there at Begin ends with the bits that both modes share: 0640 and 0444 give 0440. With
  // no file at Begin, the new file's 0644 (0666 less the umask) takes the place of the first mode,
  // so 0600 gives 0600 and 0666 gives 0644.
  const struct {
    int before;  // -1: no file at Begin
    u32 during, after;
  } cases[] = {
      {0644, 0600, 0600},  // narrowed while a long download was written
      {0600, 0666, 0600},  // widened meanwhile: not taken over
      {0640, 0444, 0440},
      {-1, 0600, 0600},  // made private by someone else while the new file was written
      {-1, 0666, 0644},
  };
  for (const auto& c : cases) {
    const std::string path = Path("user/download.bin");
    // Takes away the file of the row before, so that the rows with -1 start without a target.
    unlink(path.c_str());
    if (c.before >= 0) {
      WriteBytes(path, "old");
      chmod(path.c_str(), mode_t(c.before));
    }
    TSafeWriter writer;
    ASSERT_TRUE(writer.Begin(path.c_str())) << std::oct << c.before;
    // The target appears only after Begin, so Commit meets a file that was not there when the
    // write started.
    if (c.before < 0) WriteBytes(path, "meanwhile");
    chmod(path.c_str(), c.during);
    EXPECT_TRUE(writer.Write("new", 3));
    EXPECT_TRUE(writer.Commit()) << writer.GetReason().CStr();
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(ModeOf(path), c.after) << std::oct << c.before << " then " << c.during;
  }
  umask(mask);
}

TEST_F(SafeWriterTest, TargetsThatAreNoRegularFileAreRefusedAndLeftAlone) {
  WriteBytes(Path("victim"), "not to be touched");
  // The link leads to an existing, ordinary file: a writer that followed it would succeed and
  // change the victim.
  symlink(Path("victim").c_str(), Path("user/link.txt").c_str());
  mkdir(Path("user/folder.txt").c_str(), 0755);
  // Opening a pipe for writing waits until somebody reads from it, so a writer that just opened
  // its target would hang here instead of refusing.
  mkfifo(Path("user/pipe.txt").c_str(), 0644);
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"user/link.txt", "symbolic link"},
      {"user/folder.txt", "folder"},
      {"user/pipe.txt", "not a regular file"},
      {"missing/x.txt", "folder cannot be opened"},
      {"user/", "names no file"},
  };
  for (const auto& c : cases) {
    TStr reason;
    EXPECT_FALSE(Write(Path(c.name), "new", &reason)) << c.name;
    EXPECT_NE(std::string(reason.CStr()).find(c.reason), std::string::npos) << c.name << ": " << reason.CStr();
  }
  EXPECT_EQ(ReadBytes(Path("victim")), "not to be touched");
  EXPECT_EQ(FolderNames(Path("user")), (std::vector<std::string>{"folder.txt", "link.txt", "pipe.txt"}));
  struct stat st;
  ASSERT_EQ(lstat(Path("user/link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
}

TEST_F(SafeWriterTest, LinksPlantedAtTemporaryNamesAreNeverFollowed) {
  WriteBytes(Path("victim"), "not to be touched");
  chmod(Path("victim").c_str(), 0644);
  const std::string target = Path("user/scores.dat");
  WriteBytes(target, "old");
  // Each link sits at a fixed name derived from the target and leads to the victim, so a writer
  // that opened such a name and followed it would overwrite the victim.
  for (const char* suffix : {".new", ".part", ".qotmp", ".tmp", "~"})
    symlink(Path("victim").c_str(), (target + suffix).c_str());
  EXPECT_TRUE(Write(target, "new scores", nullptr, 0600));
  EXPECT_EQ(ReadBytes(target), "new scores");
  EXPECT_EQ(ReadBytes(Path("victim")), "not to be touched");
  // The write asked for 0600, so a mode set through one of the links would show here as well.
  EXPECT_EQ(ModeOf(Path("victim")), 0644u);
}

TEST_F(SafeWriterTest, EachWriteUsesAnUnpredictableHiddenTemporaryNameInTheTargetsFolder) {
  std::set<std::string> temporaries;
  for (int i = 0; i < 4; ++i) {
    TSafeWriter writer;
    ASSERT_TRUE(writer.Begin(Path("user/a.txt").c_str()));
    ASSERT_TRUE(writer.Write("x", 1));
    // Before Commit the target itself does not exist yet, so the single name in the folder is the
    // temporary file.
    const std::vector<std::string> names = FolderNames(Path("user"));
    ASSERT_EQ(names.size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the prefix.
    EXPECT_EQ(names.begin()->rfind(".a.txt-", 0), 0u) << *names.begin();
    temporaries.insert(*names.begin());
    writer.Abort();
    EXPECT_TRUE(FolderNames(Path("user")).empty()) << "Abort removes the temporary file";
  }
  // A set drops duplicates, so four entries mean that no name was used twice for the same target.
  EXPECT_EQ(temporaries.size(), 4u);
}

TEST_F(SafeWriterTest, AWriteBeyondTheDiskLimitLeavesTheOldFileAndNoTemporaryFile) {
  const std::string path = Path("user/a.txt");
  WriteBytes(path, "old contents");
  TStr reason;
  bool written;
  {
    // The limit lives only in this block: the write of 4096 bytes runs into the 16, while the
    // checks below run without it.
    TFileSizeLimit limit(16);
    written = Write(path, std::string(4096, 'n'), &reason);
  }
  EXPECT_FALSE(written);
  EXPECT_NE(std::string(reason.CStr()).find("writing failed"), std::string::npos) << reason.CStr();
  EXPECT_EQ(ReadBytes(path), "old contents");
  EXPECT_EQ(FolderNames(Path("user")), (std::vector<std::string>{"a.txt"}));
}

TEST_F(SafeWriterTest, ARenameThatFailsRemovesTheTemporaryFileAndKeepsWhatIsThere) {
  const std::string path = Path("user/a.txt");
  TSafeWriter writer;
  ASSERT_TRUE(writer.Begin(path.c_str()));
  ASSERT_TRUE(writer.Write("new", 3));
  // Something else takes the name meanwhile: a folder that is not empty.
  mkdir(path.c_str(), 0755);
  WriteBytes(path + "/inside", "kept");
  // A plain file cannot be renamed over a folder, so this fails only after the new bytes were
  // written in full.
  EXPECT_FALSE(writer.Commit());
  EXPECT_NE(std::string(writer.GetReason().CStr()).find("cannot be replaced"), std::string::npos);
  EXPECT_EQ(ReadBytes(path + "/inside"), "kept");
  EXPECT_EQ(FolderNames(Path("user")), (std::vector<std::string>{"a.txt"}));
}

TEST_F(SafeWriterTest, AWriteProtectedFileIsRefusedAndLeftAsItWas) {
  const std::string folder = MakeUnprivilegedFolder("mine");
  const std::string path = folder + "/locked.lua";
  WriteBytes(path, "locked");
  // Replacing by rename needs write permission on the folder, not on the file, so the system alone
  // would let a 0444 file be replaced. The refusal has to come from the writer's own check.
  chmod(path.c_str(), 0444);
  GiveToUnprivilegedUser(path);
  // The body answers with an empty string when all went as expected, and otherwise with what went
  // wrong, which the failed comparison then prints.
  EXPECT_EQ(RunUnprivileged([&]() -> std::string {
              TStr reason;
              if (Write(path, "new", &reason)) return "the write-protected file was replaced";
              if (std::string(reason.CStr()).find("write-protected") == std::string::npos)
                return std::string("reason: ") + reason.CStr();
              return "";
            }),
            "");
  EXPECT_EQ(ReadBytes(path), "locked");
  EXPECT_EQ(ModeOf(path), 0444u);
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"locked.lua"}));
}

TEST_F(SafeWriterTest, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
  const std::string folder = MakeUnprivilegedFolder("shut");
  const std::string path = folder + "/a.lua";
  WriteBytes(path, "the old contents of middling length");
  chmod(path.c_str(), 0640);
  GiveToUnprivilegedUser(path);
  // Without write permission on the folder no file can be made or renamed in it, even by its
  // owner, yet the file itself can still be opened and written.
  chmod(folder.c_str(), 0555);
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"shorter", "short"},
      {"longer", std::string(10000, 'L')},
      {"empty", ""},
      {"same length", std::string(35, 's')},
  };
  // Each case writes over what the one before left, so the file goes from 35 bytes to 5, 10000, 0
  // and 35 again. A shorter text must also cut off the old tail.
  for (const auto& c : cases) {
    EXPECT_EQ(RunUnprivileged([&]() -> std::string {
                TSafeWriter writer;
                // Shows first that the usual way by a temporary file is really shut; otherwise the
                // Write below could succeed without touching the in-place way.
                if (writer.Begin(path.c_str()) || !writer.IsFolderClosed()) return "a temporary file could be made";
                TStr reason;
                return Write(path, c.bytes, &reason) ? "" : std::string("refused: ") + reason.CStr();
              }),
              "")
        << c.label;
    // Compared inside EXPECT_TRUE, so a failure does not print 10,000 letters.
    EXPECT_TRUE(ReadBytes(path) == c.bytes) << c.label;
    EXPECT_EQ(ModeOf(path), 0640u) << c.label;
  }
  // A new file cannot be made there at all.
  EXPECT_EQ(RunUnprivileged([&]() -> std::string {
              TStr reason;
              if (Write(folder + "/new.lua", "x", &reason)) return "a new file appeared";
              return std::string(reason.CStr()).find("no temporary file") == std::string::npos ? reason.CStr() : "";
            }),
            "");
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"a.lua"}));
}

TEST_F(SafeWriterTest, APrivateWriteInPlaceNarrowsTheModeToo) {
  const std::string folder = MakeUnprivilegedFolder("shut");
  const std::string path = folder + "/scores.dat";
  WriteBytes(path, "old");
  chmod(path.c_str(), 0644);
  GiveToUnprivilegedUser(path);
  chmod(folder.c_str(), 0555);
  // Writing in place keeps the same file, so its own mode has to be narrowed: 0644 becomes 0600,
  // as when the file is replaced.
  EXPECT_EQ(RunUnprivileged([&]() -> std::string {
              TStr reason;
              return Write(path, "new", &reason, kPrivateFileMode) ? "" : std::string("refused: ") + reason.CStr();
            }),
            "");
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(ModeOf(path), 0600u);
}

TEST_F(SafeWriterTest, AnInPlaceWriteThatRunsOutOfRoomPutsTheOldContentsBack) {
  const std::string folder = MakeUnprivilegedFolder("shut");
  const std::string path = folder + "/a.lua";
  const std::string old = "the old contents";
  WriteBytes(path, old);
  GiveToUnprivilegedUser(path);
  chmod(folder.c_str(), 0555);
  EXPECT_EQ(RunUnprivileged([&]() -> std::string {
              TStr reason;
              // The old 16 bytes fit under the limit and the new 4096 do not, so the old contents
              // can still be written back while it holds.
              TFileSizeLimit limit(64);
              if (Write(path, std::string(4096, 'n'), &reason)) return "a file beyond the limit was written";
              // Either wording passes; the answer names the reason only if it holds neither. The
              // bytes compared below must be the old ones in both cases.
              return std::string(reason.CStr()).find("put back") == std::string::npos &&
                             std::string(reason.CStr()).find("no room") == std::string::npos
                         ? std::string("reason: ") + reason.CStr()
                         : "";
            }),
            "");
  EXPECT_EQ(ReadBytes(path), old);
  // A file the user may not read cannot be checked afterwards: it is not written in place.
  chmod(path.c_str(), 0200);
  EXPECT_EQ(RunUnprivileged([&]() -> std::string {
              TStr reason;
              return Write(path, "new", &reason) ? "written without a way to check it" : "";
            }),
            "");
  // Reading is allowed again before the bytes are compared.
  chmod(path.c_str(), 0644);
  EXPECT_EQ(ReadBytes(path), old);
  chmod(folder.c_str(), 0755);
}

TEST_F(SafeWriterTest, EngineNamesWriteToTheirRealPathWithTheFoldersMade) {
  EXPECT_EQ(std::string(RealPathForWriting("user:save/slot1/data.bin").CStr()), Path("user/save/slot1/data.bin"));
  // Only the folders on the way are looked for here: the call gives a path to write to, and both
  // save and slot1 must exist by then.
  EXPECT_TRUE(PathExists(Path("user/save/slot1")));
  EXPECT_TRUE(RealPathForWriting("nowhere.bin").IsEmpty()) << "a plain name resolves to nothing";
  EXPECT_TRUE(RealPathForWriting(nullptr).IsEmpty());
}

}  // namespace
