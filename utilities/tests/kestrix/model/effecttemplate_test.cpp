// Effect templates: description and body, both texture modes, the template folder, and
// the files a new effect is written to.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "containerfile.h"
#include "effecttemplate.h"
#include "neweffectfiles.h"
#include "testfolder.h"

namespace {

namespace fs = std::filesystem;

// Owns one folder for the length of a test. The destructor removes the whole tree, also when a
// failed ASSERT leaves the test early, so paths taken from it are good only while the object
// lives.
class TempFolder {
 public:
  TempFolder() {
    mPath = MakeTestFolder();
  }
  ~TempFolder() { fs::remove_all(mPath); }
  const fs::path& Path() const { return mPath; }
  // Binary mode keeps CR LF and NUL bytes as given. The stream is a temporary that closes at the
  // end of the statement, so the file is complete before the next call reads it.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(mPath / name, std::ios::binary) << bytes;
  }
  // A missing file also reads as "", so a check for empty content needs a separate check that the
  // file was written.
  std::string Read(const std::string& name) const {
    std::ifstream in(mPath / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  fs::path mPath;
};

TEST(EffectTemplate, DescriptionEndsAtTheSeparatorLineAndTheBodyFollowsItsFirstOccurrence) {
  const std::string text = "Sparks\nBlue sparks\n-!-\nSetTexture(\"a\")\n";
  EXPECT_EQ(TemplateDescription(text), (std::vector<std::string>{"Sparks", "Blue sparks"}));
  // The body is cut directly after the three marker characters, so it keeps the line feed that
  // ended the separator line.
  EXPECT_EQ(TemplateBody(text), "\nSetTexture(\"a\")\n");

  // The two functions look for the marker differently: the description stops only at a line that
  // is the marker, while the body starts after its first occurrence anywhere. Here the rest of the
  // first line and "more" therefore belong to both.
  const std::string mention = "see -!- below\nmore\n-!-\nbody";
  EXPECT_EQ(TemplateDescription(mention), (std::vector<std::string>{"see -!- below", "more"}));
  EXPECT_EQ(TemplateBody(mention), " below\nmore\n-!-\nbody");

  // Without a separator the whole text is the body; the last line without LF is never
  // description.
  EXPECT_EQ(TemplateBody("Allocate(pPosition)\n"), "Allocate(pPosition)\n");
  EXPECT_EQ(TemplateDescription("a\nb"), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(TemplateDescription("").empty());
}

// A quoted GUI_PickTexture argument is replaced first, and SetTexture is tried only when there is
// none. Just one reference changes, and the chosen name replaces everything between its quotes.
TEST(EffectTemplate, ChosenTextureReplacesOneQuotedReferencePickTextureFirst) {
  struct Case {
    std::string body, texture, expected;
  } cases[] = {
      {"t = GUI_PickTexture(\"default\",\"T\")\nSetTexture(\"default\")", "fx/spark",
       "t = GUI_PickTexture(\"fx/spark\",\"T\")\nSetTexture(\"default\")"},
      {"SetTexture(\"spark\")", "fx/spark", "SetTexture(\"fx/spark\")"},
      {"SetTexture(t)\nSetTexture(\"b\")", "x", "SetTexture(t)\nSetTexture(\"x\")"},  // only a quoted argument
      {"SetTexture(\"unclosed", "x", "SetTexture(\"unclosed"},
      {"Allocate(pColor)", "x", "Allocate(pColor)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> textures;
    // The folder does not exist and the list stays empty: with a chosen texture, no reference is
    // looked up beside the templates.
    EXPECT_EQ(MakeScriptFromTemplate(c.body, c.texture, "/nonexistent", &textures), c.expected) << c.body;
    EXPECT_TRUE(textures.empty());
  }
}

TEST(EffectTemplate, DefaultTextureKeepsTheBodyAndLooksEachReferenceUpBesideTheTemplates) {
  TempFolder folder;
  folder.Write("spark.png", "png");
  folder.Write("b.jpg", "jpg");
  // The body asks for "glow", so the lookup must ignore case in both name and extension, yet
  // return the path as spelled on disk.
  folder.Write("Glow.PNG", "png");
  // From the GUI_PickTexture call on there are five references, and each adds one list entry in
  // order. The last two, "../spark" and "*", add empty strings, so positions in the list still
  // match the references.
  const std::string body = "SetTexture(\"a\")\nx = GUI_PickTexture(\"b\",\"L\")\nSetTexture(\"spark\")\n"
                           "SetTexture(\"glow\")\nSetTexture(\"../spark\")\nSetTexture(\"*\")";
  for (const std::string texture : {"Default", "default", ""}) {
    std::vector<std::string> textures;
    EXPECT_EQ(MakeScriptFromTemplate(body, texture, folder.Path().string(), &textures), body);
    // "a" comes before the first GUI_PickTexture call and is skipped; names that are not
    // plain file names are never looked up.
    EXPECT_EQ(textures, (std::vector<std::string>{(folder.Path() / "b.jpg").string(),
                                                  (folder.Path() / "spark.png").string(),
                                                  (folder.Path() / "Glow.PNG").string(), "", ""}))
        << texture;
  }
}

TEST(EffectTemplate, TextureNamesMustBePlainFileNameComponents) {
  for (const char* good : {"spark", "fire_01", "a.b"}) EXPECT_TRUE(IsPlainTextureName(good)) << good;
  // Single dots are allowed, but two in a row are refused even inside a name such as "x..y", as
  // are path separators, wildcards, brackets and colons.
  for (const char* bad : {"", "..", "a/b", "a\\b", "x..y", "sp*rk", "sp?rk", "[a]", "c:x"})
    EXPECT_FALSE(IsPlainTextureName(bad)) << bad;
}

TEST(EffectTemplate, FolderListsTemplatesWithCrLfReadAsLfAndLeavesOutWhatCannotBeRead) {
  TempFolder folder;
  folder.Write("b.template", "B\r\n-!-\r\nbody\r\n");
  // The explicit length carries the text past its NUL: 15 characters plus the literal's own
  // terminator make 16. The reader ends the template at the first NUL, leaving "A\n-!-\nx".
  folder.Write("a.template", std::string("A\n-!-\nx\0ignored", 16));
  folder.Write("notes.txt", "no");
  // One byte over the limit is reported as a problem, while a file of exactly kMaxTemplateBytes,
  // written next, is still read.
  folder.Write("big.template", std::string(kMaxTemplateBytes + 1, 'x'));
  folder.Write("limit.template", std::string(kMaxTemplateBytes, 'y'));
  // A folder with a matching name is passed over silently: the single problem expected below is
  // the oversized file.
  fs::create_directory(folder.Path() / "dir.template");
  std::vector<std::string> problems;
  std::vector<TEffectTemplate> templates = ReadTemplateFolder(folder.Path().string(), &problems);
  // Keyed by name, so the test does not depend on the order in which the folder is listed.
  std::map<std::string, std::string> byName;
  for (const TEffectTemplate& t : templates) byName[t.name] = t.text;
  EXPECT_EQ(byName.size(), 3u);
  EXPECT_EQ(byName["b"], "B\n-!-\nbody\n");
  EXPECT_EQ(byName["a"], "A\n-!-\nx");
  EXPECT_EQ(byName["limit"].size(), kMaxTemplateBytes);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("big.template"), std::string::npos);
  EXPECT_TRUE(ReadTemplateFolder((folder.Path() / "missing").string(), &problems).empty());
}

TEST(NewEffectFiles, AMultiSystemTextGivesAContainerAndOneNumberedScriptPerSection) {
  // Lines before the first marker line become the container's entries, and each marker line starts
  // a new script. A line that merely contains "-P-", such as "--P-- next", also separates and is
  // dropped whole. Blank lines vanish and the header's outer spaces are trimmed.
  const std::string text = "\n  x=100,y=300,layer=0  \n\nx=200,y=300,layer=1\n-P-\nAllocate(a)\n\nUpdate()\n"
                           "--P-- next\nSetTexture(\"b\")\n";
  const std::vector<TEffectFile> files = PlanNewEffectFiles("/f/fire.lua", text);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].path, "/f/fire.lua");
  EXPECT_EQ(files[0].text,
            "CreateFx{spec=\"fire_p1.lua\",x=100,y=300,layer=0};\nCreateFx{spec=\"fire_p2.lua\",x=200,y=300,layer=1};\n");
  EXPECT_EQ(files[1].path, "/f/fire_p1.lua");
  EXPECT_EQ(files[1].text, "Allocate(a)\nUpdate()\n");
  EXPECT_EQ(files[2].path, "/f/fire_p2.lua");
  EXPECT_EQ(files[2].text, "SetTexture(\"b\")\n");
}

TEST(NewEffectFiles, AnyEffectNameReadsBackFromTheContainer) {
  for (const std::string name : {"say \"hi\"", "back\\slash", "plain"}) {
    // The text starts with a line feed because a marker needs something before it to count. The
    // name goes into a quoted Lua string, so quotes and backslashes in it must be escaped for the
    // reader to get the same file name back.
    const std::vector<TEffectFile> files = PlanNewEffectFiles("/f/" + name + ".lua", "\nx=1,y=2\n-P-\ns1\n");
    ASSERT_EQ(files.size(), 2u) << name;
    TContainerReader reader;
    ASSERT_TRUE(reader.Read(files[0].text)) << files[0].text << reader.GetError();
    ASSERT_EQ(reader.GetEntries().size(), 1u) << name;
    EXPECT_EQ("/f/" + reader.GetEntries()[0].spec, files[1].path);
    EXPECT_EQ(reader.GetEntries()[0].x, 1.0f);
  }
}

TEST(NewEffectFiles, MarkerOnlyAtTheFirstCharacterOrAbsentWritesTheTextWhole) {
  for (const std::string text : {"-P-\nAllocate(a)\n", "Allocate(a)\n", ""}) {
    const std::vector<TEffectFile> files = PlanNewEffectFiles("x.lua", text);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "x.lua");
    EXPECT_EQ(files[0].text, text);
  }
  // Uneven counts are written as they come.
  EXPECT_EQ(PlanNewEffectFiles("/d/a.b.lua", "\nh1\n-P-\ns1\n-P-\ns2\n").size(), 3u);
  // The header lines alone set the number of container entries: two headers with one section still
  // name a_p1.lua and a_p2.lua.
  EXPECT_EQ(PlanNewEffectFiles("/d/a.lua", "\nh1\nh2\n-P-\ns1\n")[0].text,
            "CreateFx{spec=\"a_p1.lua\",h1};\nCreateFx{spec=\"a_p2.lua\",h2};\n");
}

TEST(NewEffectFiles, NamesGetOneLuaExtension) {
  EXPECT_EQ(WithLuaExtension("fire"), "fire.lua");
  EXPECT_EQ(WithLuaExtension("fire.Lua"), "fire.Lua");
  // ".lua" is matched in any case and anywhere in the name, not just at its end, so this name gets
  // no extension added.
  EXPECT_EQ(WithLuaExtension("my.LUAthing"), "my.LUAthing");
}

TEST(NewEffectFiles, EveryFileIsWrittenOrNoneIsTouched) {
  TempFolder folder;
  const std::string f = folder.Path().string();
  folder.Write("fire_p1.lua", "old");
  std::string error;
  ASSERT_TRUE(WriteAllFiles({{f + "/fire.lua", "c\n"}, {f + "/fire_p1.lua", "one\n"}}, &error)) << error;
  EXPECT_EQ(folder.Read("fire.lua"), "c\n");
  EXPECT_EQ(folder.Read("fire_p1.lua"), "one\n");

  // The second file's folder does not exist: the first keeps its old text.
  EXPECT_FALSE(WriteAllFiles({{f + "/fire.lua", "new\n"}, {f + "/missing/fire_p1.lua", "x"}}, &error));
  // rfind with position 0 tests for a prefix. The message must name the second file, the one that
  // could not be opened, and what follows "Path: " is left unchecked.
  EXPECT_EQ(error.rfind("Failed to open file for writing.\n\nFile: " + f + "/missing/fire_p1.lua\n\nPath: ", 0), 0u)
      << error;
  EXPECT_EQ(folder.Read("fire.lua"), "c\n");
  size_t entries = 0;
  // The bool adds 0 or 1, so only regular files count: fire.lua and fire_p1.lua.
  for (auto& e : fs::directory_iterator(folder.Path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 2u) << "no temporary file left behind";
}

TEST(NewEffectFiles, TextureCopyIsByteForByteAndReportsAMissingSource) {
  TempFolder folder;
  // The length is given because the bytes include a NUL, which would otherwise end the string
  // after four of the eight. The CR LF pair would expose a copy that translates line ends.
  const std::string bytes("\x89PNG\0\r\n\x1a", 8);
  folder.Write("src.png", bytes);
  folder.Write("empty.png", "");
  std::string error;
  ASSERT_TRUE(CopyFileBytes((folder.Path() / "src.png").string(), (folder.Path() / "dst.png").string(), &error));
  EXPECT_EQ(folder.Read("dst.png"), bytes);
  // The target still holds the eight bytes of the first copy, so an empty source has to truncate
  // it.
  ASSERT_TRUE(CopyFileBytes((folder.Path() / "empty.png").string(), (folder.Path() / "dst.png").string(), &error));
  EXPECT_EQ(folder.Read("dst.png"), "");
  EXPECT_FALSE(CopyFileBytes((folder.Path() / "none.png").string(), (folder.Path() / "dst.png").string(), &error));
  EXPECT_EQ(error.rfind("Failed to open file for reading.\n\nFile: ", 0), 0u) << error;
  EXPECT_EQ(FolderOf("/a/b.lua"), "/a");
  // A bare file name gives "." rather than an empty string, so the result can still be used as a
  // folder.
  EXPECT_EQ(FolderOf("b.lua"), ".");
  EXPECT_EQ(FileNameOf("/a/b.lua"), "b.lua");
}

}  // namespace
