// The image selector's model: texture names from the File Name field, thumbnail sizes,
// the folder tree and the thumbnail page for a temporary tree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "core/files/filemap.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/jpegcodec.h"
#include "core/graphics/codecs/jpegcodec_test_config.h"
#include "core/graphics/codecs/pngcodec.h"
#include "core/graphics/codecs/thumbnailreader.h"
#include "imageselection.h"
#include "../palettepng.h"
#include "filetestutil.h"
#include "pagecleaner.h"
#include "testfolder.h"

namespace {

namespace fs = std::filesystem;

TEST(ImageName, CutsAtTheLastDotAndTurnsBackslashesIntoSlashes) {
  struct Case {
    std::string field, name;
  } cases[] = {
      {"fx\\fire\\spark.png", "fx/fire/spark"}, {"spark", ""},          {"fx\\ring.b\\spark", "fx/ring"},
      {".png", ""},                             {"a.png", "a"},         {"", ""},
      {"fx/ring.tar.png", "fx/ring.tar"},       {"x.", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetImageName(c.field), c.name) << c.field;
}

TEST(ImageThumbnails, SizesFollowTheSliderScaleCutTowardZero) {
  struct Case {
    int slider, side;
  } cases[] = {{10, 15}, {200, 300}, {33, 49}, {100, 150}};
  for (const Case& c : cases) EXPECT_EQ(ThumbnailSide(c.slider), c.side) << c.slider;
  EXPECT_EQ(FlowExtent(64, 50), 32);
  EXPECT_EQ(FlowExtent(32, 50), 16);
  EXPECT_EQ(FlowExtent(7, 33), 2);
}

TEST(ImagePaths, ItemPathsJoinLabelsWithBackslashesBelowTheRoot) {
  EXPECT_EQ(ItemRelativePath({"fx", "fire"}), "fx\\fire");
  EXPECT_EQ(ItemRelativePath({}), "");
  EXPECT_EQ(ItemFolder("/game/", "fx\\fire"), "/game/fx/fire");
  EXPECT_EQ(ItemFolder("/game", "fx"), "/game/fx");
  EXPECT_EQ(ItemFolder("/game", ""), "/game");
}

// Drops the names that lead into a test's folder: its mounts, and the "user:" names its
// writes recorded there (a later test's "user:" folder is another).
void ForgetMounts(const fs::path& root) {
  for (auto it = gFileMap.begin(); it != gFileMap.end();)
    it = it->second.Find(root.c_str()) >= 0 ? gFileMap.erase(it) : std::next(it);
}

class ImageTree : public ::testing::Test {
 protected:
  void SetUp() override {
    mRoot = MakeTestFolder();
  }
  void TearDown() override {
    ForgetMounts(mRoot);
    fs::remove_all(mRoot);
  }
  void WritePng(const fs::path& path, unsigned w, unsigned h) {
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    for (unsigned v : {w, h})
      for (int s = 24; s >= 0; s -= 8) bytes += char((v >> s) & 0xFF);
    bytes += std::string(17, '\0');
    std::ofstream(path, std::ios::binary) << bytes;
  }
  fs::path mRoot;
};

// The headers of every job of a page read and shown, as its worker does beside the window.
TPageChanges ShowEveryHeader(TThumbnailPage& page, std::vector<TThumbnailResult>* read = nullptr) {
  std::vector<TThumbnailResult> headers;
  for (size_t job = 0; job < page.JobCount(); ++job) headers.push_back(ReadThumbnailHeader(job, page.JobAt(job)));
  if (read) *read = headers;
  return page.ShowHeaders(headers);
}

// OK takes a File Name only when it names an image the engine finds as a script would
// (through its file map: the game folder mounted as the dialog mounts it, and packs) and
// decodes: a typed name of no image would become a texture the script never loads.
TEST_F(ImageTree, AFileNameIsTakenOnlyWhenItNamesAnImageTheEngineFindsAndReads) {
  const fs::path game = mRoot / "game";
  fs::create_directories(game / "fx" / "fire");
  fs::create_directories(game / "dir.png");
  WritePng(game / "fx" / "fire" / "spark.png", 8, 8);
  std::ofstream(game / "fx" / "smoke.jpg") << "x";
  std::ofstream(game / "notes.txt") << "x";
  std::ofstream(game / "readme.png") << "not an image\n";  // 13 bytes of text
  std::ofstream(game / "stub.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8);
  {
    // 9 MB of metadata segments before a JPEG's frame of 8 x 8.
    std::string jpeg("\xFF\xD8", 2);
    for (int i = 0; i < 144; ++i) jpeg += std::string("\xFF\xE1\xFF\xFF", 4) + std::string(65533, 'm');
    jpeg += std::string("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00\xFF\xD9", 15);
    std::ofstream(game / "metadata.jpg", std::ios::binary) << jpeg;
  }
  WritePng(mRoot / "outside.png", 8, 8);
  // A pack beside the game folder holding packed/ember.png: "QOPK", the count, then
  // each entry's name length, name, offset and size, then the data.
  std::string png;
  {
    const fs::path source = mRoot / "ember.png";
    WritePng(source, 4, 4);
    std::ifstream in(source, std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string entry = "packed/ember.png";
  const auto le32 = [](u32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const u32 dataAt = u32(8 + 9 + entry.size());
  std::ofstream(mRoot / "data.pak", std::ios::binary)
      << "QOPK" + le32(1) + char(entry.size()) + entry + le32(dataAt) + le32(u32(png.size())) + png;
  const struct {
    std::string field;
    const char* says;  // empty: taken
  } cases[] = {
      {"fx\\fire\\spark.png", ""},
      {"fx/fire/spark.png", ""},
      {"packed/ember.png", ""},
      {"packed\\ember.png", ""},
      {"fx\\smoke.jpg", "The file \"fx\\smoke.jpg\" is not an image the engine reads: it is no JPEG file."},
      {"readme.png", "The file \"readme.png\" is not an image the engine reads: it is no PNG file."},
      {"stub.png", "The file \"stub.png\" is damaged: the file ends inside its PNG image header."},
      {"metadata.jpg", ""},
      {"ring.png", "There is no image \"ring.png\" in the game folder"},
      {"fx\\fire\\ember.png", "There is no image"},
      {"dir.png", "There is no image"},
      {"../outside.png", "There is no image"},
      {"fx/../../outside.png", "There is no image"},
      {(mRoot / "outside.png").string(), "There is no image"},
      {"notes.txt", "is not a JPEG, JPEG 2000 or PNG image"},
      {"fx\\fire\\spark", "is not a JPEG, JPEG 2000 or PNG image"},
      {".png", "is not a JPEG, JPEG 2000 or PNG image"},
      {"", "Choose an image first"},
  };
  for (const std::string& root : {game.string(), game.string() + "/"}) {
    MountFolder(TStr(root.c_str()), TStr("."));  // as the dialog mounts it (the second time a remount)
    OpenPackFile(gFileMap, TStr(("::" + (mRoot / "data.pak").string()).c_str()));
    for (const auto& c : cases) {
      const std::string problem = ImageFieldProblem(root, c.field);
      if (std::string(c.says).empty())
        EXPECT_EQ(problem, "") << c.field;
      else
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.field << ": " << problem;
    }
  }
  for (auto it = gFileMap.begin(); it != gFileMap.end();)
    it = it->second.Find(mRoot.c_str()) >= 0 || it->first.Find("packed/") == 0 ? gFileMap.erase(it) : std::next(it);
}

TEST_F(ImageTree, FolderTreeSkipsHiddenFoldersAndSymbolicLinks) {
  fs::create_directories(mRoot / "fx" / "fire");
  fs::create_directories(mRoot / ".svn" / "x");
  fs::create_directories(mRoot / "ui");
  fs::create_directory_symlink(mRoot, mRoot / "fx" / "loop");
  std::ofstream(mRoot / "file.png") << "x";
  const TFolderNode tree = ReadFolderTree(mRoot.string());
  std::map<std::string, size_t> children;
  for (const TFolderNode& child : tree.children) children[child.name] = child.children.size();
  EXPECT_EQ(children, (std::map<std::string, size_t>{{"fx", 1}, {"ui", 0}}));
}

// A folder of large images: the page reads their headers only, an image past the
// thumbnail cap or the image bounds shows a placeholder captioned with its size, and a
// thumbnail is read scaled, never a whole image held.
TEST_F(ImageTree, APageOfLargeImagesReadsOnlyHeadersAndItsThumbnailsAreReadScaled) {
  const fs::path folder = mRoot / "large";
  fs::create_directories(folder);
  WritePng(folder / "huge.png", 8192, 8192);
  WritePng(folder / "vast.png", 9000, 400);
  std::vector<u8> pixels(2048 * 1024 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = u8(i * 7 + i / 8192);
  const TStr savedUser = gUserDataDir;
  gUserDataDir = TStr(folder.c_str());
  const bool written = WriteJpegImage("user:big.jpg", 0.9f, 2048, 1024, 2048 * 4, pixels.data()) &&
                       WritePngImage("user:tall.png", 0, 512, 2048, 512 * 4, pixels.data());
  gUserDataDir = savedUser;
  ASSERT_TRUE(written);
  MountFolder(TStr(mRoot.c_str()), TStr("."));

  QoJpegResetMessages();
  TThumbnailPage page;
  ASSERT_TRUE(page.Build(mRoot.string(), "large", false, 100));
  std::vector<TThumbnailResult> headers;
  ShowEveryHeader(page, &headers);
  EXPECT_EQ(QoJpegRowsDecoded(), 0u) << "the page decodes no image";
  const fs::path pageFolder = page.GetFolder();
  std::map<std::string, std::string> sources;  // caption -> picture
  for (const TThumbnailCell& cell : page.GetCells()) sources[cell.caption] = cell.picture;
  const std::string waiting = (pageFolder / "placeholder-w.bmp").string();
  const std::string large = (pageFolder / "placeholder-l.bmp").string();
  EXPECT_EQ(sources, (std::map<std::string, std::string>{{"big.jpg [2048,1024]", waiting},
                                                        {"tall.png [512,2048]", waiting},
                                                        {"huge.png (too large for a thumbnail) [8192,8192]", large},
                                                        {"vast.png (too large for a texture) [9000,400]", large}}));
  EXPECT_TRUE(fs::exists(large));

  ASSERT_EQ(page.JobCount(), 4u) << "every header is read beside the window";
  size_t thumbnails = 0;
  for (size_t job = 0; job < page.JobCount(); ++job) {
    const TThumbnailJob j = page.JobAt(job);
    if (!GetsThumbnail(headers[job])) continue;
    ++thumbnails;
    TThumbnail thumbnail;
    ASSERT_TRUE(ReadImageThumbnail(j.image.c_str(), j.kind, kThumbnailPictureSide, &thumbnail)) << j.image;
    // At most one source row is held: a JPEG's at a quarter of its size.
    const u64 rowBytes = j.kind == 'j' ? 2048 * 4 / 4 : 512 * 4;
    EXPECT_EQ(thumbnail.largestBuffer, rowBytes) << j.image;
    EXPECT_EQ(thumbnail.rowsDecoded, j.kind == 'j' ? 1024u / 4 : 2048u) << j.image;
    EXPECT_EQ(std::max(thumbnail.width, thumbnail.height), kThumbnailPictureSide) << j.image;
    size_t cell = 99;
    EXPECT_TRUE(page.ShowThumbnail(job, MakeThumbnailPicture(j), &cell));
    EXPECT_EQ(cell, j.entry);
    EXPECT_EQ(page.CellAt(cell).picture, j.picture);
    EXPECT_TRUE(fs::exists(j.picture)) << j.image;
  }
  EXPECT_EQ(thumbnails, 2u) << "the JPEG and the tall PNG";
  EXPECT_EQ(page.ThumbnailsShown(), 2u);
  EXPECT_EQ(QoJpegRowsDecoded(), 0u) << "no texture decode either";
  EXPECT_NE(page.CellAt(0).picture, waiting);
  // In the flow view a large image keeps its shape within 600 pixels a side, the size the
  // view scales its picture to.
  ASSERT_TRUE(page.Build(mRoot.string(), "large", true, 200));
  ShowEveryHeader(page);
  std::set<std::pair<int, int>> flow;
  for (const TThumbnailCell& cell : page.GetCells()) flow.insert({cell.width, cell.height});
  EXPECT_EQ(flow, (std::set<std::pair<int, int>>{{600, 300}, {150, 600}, {600, 600}, {600, 26}}));
  for (auto it = gFileMap.begin(); it != gFileMap.end();)
    it = it->second.Find(mRoot.c_str()) >= 0 ? gFileMap.erase(it) : std::next(it);
}

// A PNG header may declare sides up to 2^32 - 1: its caption gives them as declared and
// the flow view keeps them within its bound, never a negative size.
TEST_F(ImageTree, APageShowsTheLargestSidesAHeaderCanDeclareAsDeclared) {
  const fs::path folder = mRoot / "claims";
  fs::create_directories(folder);
  const struct {
    const char* name;
    u32 width, height;
    const char* caption;
    int flowW, flowH;  // at the slider's 200
  } cases[] = {
      {"a.png", 0x7FFFFFFFu, 5, "a.png (too large for a texture) [2147483647,5]", 600, 1},
      {"b.png", 0x80000000u, 3, "b.png (too large for a texture) [2147483648,3]", 600, 1},
      {"c.png", 0xFFFFFFFFu, 0xFFFFFFFFu, "c.png (too large for a texture) [4294967295,4294967295]", 600, 600},
  };
  for (const auto& c : cases) WritePng(folder / c.name, c.width, c.height);
  MountFolder(TStr(mRoot.c_str()), TStr("."));
  TThumbnailPage list, flow;
  ASSERT_TRUE(list.Build(mRoot.string(), "claims", false, 200));
  ASSERT_TRUE(flow.Build(mRoot.string(), "claims", true, 200));
  ShowEveryHeader(list);
  ShowEveryHeader(flow);
  std::map<std::string, TThumbnailCell> listed, flowed;  // by File Name
  for (const TThumbnailCell& cell : list.GetCells()) listed[cell.field] = cell;
  for (const TThumbnailCell& cell : flow.GetCells()) flowed[cell.field] = cell;
  for (const auto& c : cases) {
    const std::string field = std::string("claims\\") + c.name;
    EXPECT_EQ(listed[field].caption, c.caption) << c.name;
    EXPECT_EQ(flowed[field].width, c.flowW) << c.name;
    EXPECT_EQ(flowed[field].height, c.flowH) << c.name;
    EXPECT_EQ(flowed[field].caption, "") << "the flow view has no captions";
  }
  for (auto it = gFileMap.begin(); it != gFileMap.end();)
    it = it->second.Find(mRoot.c_str()) >= 0 ? gFileMap.erase(it) : std::next(it);
}

TEST_F(ImageTree, PageListsJpegsFirstThenPngsWithTheirNamesAndRemovesItsFilesAfterwards) {
  fs::create_directories(mRoot / "fx" / "fire");
  const fs::path folder = mRoot / "fx" / "fire";
  WritePng(folder / "my <b>&.png", 8, 4);
  std::ofstream(folder / "broken.png") << "not a png";
  std::ofstream(folder / "notes.txt") << "skip";
  std::ofstream(folder / "bad.jpg") << "not a jpeg";
  std::vector<u8> pixels(64 * 32 * 4, 200);
  const TStr savedUser = gUserDataDir;  // the codecs write to engine names only
  gUserDataDir = TStr(folder.c_str());
  const bool written = WriteJpegImage("user:b.jpg", 0.9f, 16, 8, 16 * 4, pixels.data()) &&
                       WritePngImage("user:a.png", 0, 64, 32, 64 * 4, pixels.data());
  gUserDataDir = savedUser;
  ASSERT_TRUE(written);
  MountFolder(TStr(mRoot.c_str()), TStr("."));

  TThumbnailPage page;
  ASSERT_TRUE(page.Build(mRoot.string(), "fx\\fire", false, 50));
  const fs::path pageFolder = page.GetFolder();
  EXPECT_EQ(pageFolder.filename().string().rfind("TMP_", 0), 0u);
  // The cells are placed from the names alone, each waiting for its header: both JPEGs
  // first, then the three PNGs, in folder order.
  const std::string waiting = (pageFolder / "placeholder-w.bmp").string();
  ASSERT_EQ(page.CellCount(), 5u);
  std::set<std::string> named;
  for (size_t i = 0; i < 2; ++i) named.insert(page.CellAt(i).caption);
  EXPECT_EQ(named, (std::set<std::string>{"b.jpg", "bad.jpg"}));
  for (const TThumbnailCell& cell : page.GetCells()) EXPECT_EQ(cell.picture, waiting) << cell.field;
  ASSERT_EQ(page.JobCount(), 5u);
  size_t badJob = 9;
  for (size_t job = 0; job < 5; ++job)
    if (fs::path(page.JobAt(job).image).filename() == "bad.jpg") badJob = job;
  // The headers come: the JPEG the engine cannot load leaves the page, the others are
  // numbered again after it.
  const bool badFirst = page.CellAt(0).caption == "bad.jpg";
  std::vector<TThumbnailResult> headers;
  const TPageChanges changes = ShowEveryHeader(page, &headers);
  EXPECT_EQ(changes.removed, std::vector<size_t>{badFirst ? 0u : 1u});
  EXPECT_EQ(changes.changed, (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(page.HeadersShown(), 5u);
  ASSERT_EQ(page.CellCount(), 4u);  // b.jpg, then the three PNGs in folder order
  EXPECT_EQ(page.CellAt(0), (TThumbnailCell{"fx\\fire\\b.jpg", waiting, "b.jpg [16,8]", 75, 75}));
  size_t made = 0;
  for (size_t job = 0; job < page.JobCount(); ++job) {
    if (!GetsThumbnail(headers[job])) continue;
    ++made;
    size_t cell = 0;
    EXPECT_TRUE(page.ShowThumbnail(job, MakeThumbnailPicture(page.JobAt(job)), &cell));
    EXPECT_EQ(page.CellAt(cell).field, "fx\\fire\\" + fs::path(page.JobAt(job).image).filename().string());
  }
  EXPECT_EQ(made, 3u) << "b.jpg, a.png and my <b>&.png";
  size_t cell = 0;
  EXPECT_FALSE(page.ShowThumbnail(5, true, &cell)) << "no such job";
  EXPECT_FALSE(page.ShowThumbnail(badJob, true, &cell)) << "a job whose cell left the page";
  const std::vector<TThumbnailCell> cells = page.GetCells();
  const std::string bmp = page.JobAt(badFirst ? 1 : 0).picture;
  EXPECT_EQ(cells[0], (TThumbnailCell{"fx\\fire\\b.jpg", bmp, "b.jpg [16,8]", 75, 75}));
  EXPECT_TRUE(fs::exists(bmp));
  EXPECT_EQ(fs::file_size(bmp), 54u + 64u * 8u) << "blue, green, red and alpha";
  std::map<std::string, TThumbnailCell> pngs;  // by caption
  for (size_t i = 1; i < cells.size(); ++i) pngs[cells[i].caption] = cells[i];
  const TThumbnailCell a = pngs["a.png [64,32]"];
  EXPECT_EQ(a.field, "fx\\fire\\a.png");
  EXPECT_EQ(fs::path(a.picture).parent_path(), pageFolder) << a.picture;
  EXPECT_EQ(fs::file_size(a.picture), 54u + 256u * 32u) << "the thumbnail of a 64 x 32 image is its own size";
  // A PNG the page cannot read shows a placeholder of the page's own, naming the file and
  // why: one that is no PNG, one whose data does not read when its thumbnail is made.
  const std::string placeholder = (pageFolder / "placeholder-u.bmp").string();
  EXPECT_EQ(pngs["broken.png (not an image) [0,0]"],
            (TThumbnailCell{"fx\\fire\\broken.png", placeholder, "broken.png (not an image) [0,0]", 75, 75}));
  EXPECT_TRUE(fs::exists(placeholder));
  EXPECT_EQ(pngs["my <b>&.png (damaged) [8,4]"],
            (TThumbnailCell{"fx\\fire\\my <b>&.png", placeholder, "my <b>&.png (damaged) [8,4]", 75, 75}));

  // A job a worker still holds keeps the page's folder until it is let go.
  std::optional<TThumbnailJob> held = page.JobAt(0);
  ASSERT_TRUE(page.Build(mRoot.string(), "fx\\fire", true, 50));
  EXPECT_TRUE(fs::exists(pageFolder)) << "the folder is kept while a job is";
  held.reset();
  FinishCleaning();
  EXPECT_FALSE(fs::exists(pageFolder)) << "a new page removes the old one";
  EXPECT_EQ(page.CellAt(0).width, 37) << "half the list view's side until its header comes";
  ShowEveryHeader(page);
  EXPECT_EQ(page.CellAt(0).width, 8);
  EXPECT_EQ(page.CellAt(0).height, 4);
  EXPECT_EQ(page.CellAt(0).caption, "");
  const fs::path second = page.GetFolder();
  page.Clear();
  FinishCleaning();
  EXPECT_FALSE(fs::exists(second));

  // The root item lists the game folder's own images with bare names.
  WritePng(mRoot / "top.png", 2, 2);
  ASSERT_TRUE(page.Build(mRoot.string(), "", true, 100));
  ASSERT_EQ(page.CellCount(), 1u);
  EXPECT_EQ(page.CellAt(0).field, "top.png");
  for (auto it = gFileMap.begin(); it != gFileMap.end();)
    it = it->second.Find(mRoot.c_str()) >= 0 ? gFileMap.erase(it) : std::next(it);
}

// A click on a folder places its page on the window's thread from the folder's names:
// nothing of any image is read there, however many there are and whatever they hold (a
// JPEG of fill bytes before its frame among them), no name is looked up in the name
// space one by one and no cell is made. Their headers, read after, give every caption
// its size.
TEST_F(ImageTree, APageIsPlacedFromTheNamesAloneWithoutReadingAnyImage) {
  const struct {
    const char* folder;
    size_t pngs;
  } cases[] = {{"ten", 10}, {"many", 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    fs::create_directories(mRoot / c.folder);
    for (size_t i = 0; i < c.pngs; ++i) WritePng(mRoot / c.folder / ("s" + std::to_string(i) + ".png"), 4, 2);
    std::ofstream(mRoot / c.folder / "filled.jpg", std::ios::binary)
        << std::string("\xFF\xD8", 2) << std::string(4096, '\xFF')
        << std::string("\xFF\xC0\x00\x11\x08\x00\x40\x00\x40\x03", 10) << std::string(15, '\0');
    MountFolder(TStr(mRoot.c_str()), TStr("."));
    TThumbnailPage page;
    const u64 before = GetFileBytesReadOnThisThread();
    const u64 lookUpsBefore = NameLookupsOnThisThread();
    ASSERT_TRUE(page.Build(mRoot.string(), c.folder, false, 100));
    EXPECT_EQ(NameLookupsOnThisThread() - lookUpsBefore, 0u) << "names looked up while the page was placed";
    EXPECT_EQ(page.CellsMade(), 0u) << "cells made while the page was placed";
    const std::vector<TThumbnailCell> cells = page.GetCells();
    EXPECT_EQ(GetFileBytesReadOnThisThread() - before, 0u) << "bytes of the images read while the page was placed";
    ASSERT_EQ(cells.size(), c.pngs + 1);
    EXPECT_EQ(cells[0].caption, "filled.jpg");
    EXPECT_EQ(cells[1].caption.rfind("s", 0), 0u) << cells[1].caption;
    EXPECT_EQ(cells[1].caption.find('['), std::string::npos) << "no size before its header: " << cells[1].caption;
    EXPECT_EQ(page.JobCount(), c.pngs + 1);
    ShowEveryHeader(page);
    EXPECT_EQ(page.HeadersShown(), c.pngs + 1);
    std::set<std::string> captions;
    for (const TThumbnailCell& cell : page.GetCells()) captions.insert(cell.caption.substr(cell.caption.find(' ') + 1));
    EXPECT_EQ(captions, (std::set<std::string>{"[4,2]", "[64,64]"}));
  }
  ForgetMounts(mRoot);
}

// A thumbnail given up part-way: the reader stops at the row it was told to and writes no
// picture, for either decoder.
TEST_F(ImageTree, AThumbnailIsGivenUpAtTheRowItIsToldTo) {
  std::vector<u8> pixels(64 * 64 * 4, 90);
  const TStr savedUser = gUserDataDir;
  gUserDataDir = TStr(mRoot.c_str());
  const bool written = WriteJpegImage("user:a.jpg", 0.9f, 64, 64, 64 * 4, pixels.data()) &&
                       WritePngImage("user:a.png", 0, 64, 64, 64 * 4, pixels.data());
  gUserDataDir = savedUser;
  ASSERT_TRUE(written);
  for (const char kind : {'j', 'p'}) {
    const TThumbnailJob job{0, (mRoot / (kind == 'j' ? "a.jpg" : "a.png")).string(), kind, (mRoot / "out.bmp").string(), {}, nullptr};
    for (const int rows : {0, 3}) {
      int asked = 0;
      EXPECT_FALSE(MakeThumbnailPicture(job, [&] { return asked++ < rows; })) << kind << rows;
      EXPECT_EQ(asked, rows + 1) << kind << ": asked once more than the rows let through";
      EXPECT_FALSE(fs::exists(job.picture)) << kind << rows;
    }
    int asked = 0;
    EXPECT_TRUE(MakeThumbnailPicture(job, [&] { return ++asked > 0; })) << kind;
    EXPECT_GE(asked, 8) << kind;
    EXPECT_TRUE(fs::remove(job.picture)) << kind;
  }
}

// A thumbnail keeps its image's alpha and is drawn over the page's background, as the
// image would show on the page: where a pixel is transparent the page shows, whatever
// colour it stores, and a thumbnail scaled down takes no colour from such pixels.
TEST_F(ImageTree, AThumbnailIsDrawnOverThePageWhereItsImageIsTransparent) {
  // A red cross on transparent black; white and transparent black pixels in turn, twice
  // the thumbnail's largest side (each thumbnail pixel half of each).
  WritePalettePng(mRoot / "cross.png", 16, 16, {{255, 0, 0}}, [](u32 x, u32 y) { return u8(x == 8 || y == 8 ? 1 : 0); });
  WritePalettePng(mRoot / "checks.png", 2 * kThumbnailPictureSide, 2 * kThumbnailPictureSide, {{255, 255, 255}},
                  [](u32 x, u32 y) { return u8((x + y) % 2); });
  const struct {
    const char* image;
    u32 background;
    u32 x, y;        // in the thumbnail
    u32 shows;       // 0xRRGGBB
  } cases[] = {
      {"cross.png", 0xFFFFFF, 0, 0, 0xFFFFFF},   // transparent: the page
      {"cross.png", 0x2040C0, 3, 12, 0x2040C0},
      {"cross.png", 0xFFFFFF, 8, 3, 0xFF0000},   // the cross itself
      {"checks.png", 0xFFFFFF, 5, 7, 0xFFFFFF},  // half white over white
      {"checks.png", 0x000000, 5, 7, 0x808080},  // half white over black
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " over " + std::to_string(c.background));
    const TThumbnailJob job{0, (mRoot / c.image).string(), 'p', (mRoot / "thumb.bmp").string(), {}, nullptr};
    ASSERT_TRUE(MakeThumbnailPicture(job));
    TPictureOver over;
    ASSERT_TRUE(ReadPictureOver(job.picture, c.background, &over));
    ASSERT_LT(c.x, over.width);
    ASSERT_LT(c.y, over.height);
    const u8* rgb = &over.rgb[(size_t(c.y) * over.width + c.x) * 3];
    const u32 shown = u32(rgb[0]) << 16 | u32(rgb[1]) << 8 | rgb[2];
    EXPECT_EQ(shown, c.shows) << std::hex << shown;
  }
  // Not a picture of the page's own: not drawn.
  std::ofstream(mRoot / "other.bmp") << "BM and nothing else";
  TPictureOver over;
  EXPECT_FALSE(ReadPictureOver((mRoot / "other.bmp").string(), 0xFFFFFF, &over));
  EXPECT_FALSE(ReadPictureOver((mRoot / "none.bmp").string(), 0xFFFFFF, &over));
}

// Leaving a page of many thumbnails (for another folder, or the page cleared or gone with
// its dialog) removes none of its pictures on the thread that left it; they are removed
// beside it, and the page shown next keeps its own.
TEST_F(ImageTree, LeavingAPageRemovesNoneOfItsPicturesOnTheThreadThatLeftIt) {
  constexpr int kImages = 300;
  fs::create_directories(mRoot / "sprites");
  fs::create_directories(mRoot / "other");
  std::vector<u8> pixels(4 * 4 * 4, 90);
  const TStr savedUser = gUserDataDir;
  gUserDataDir = TStr((mRoot / "sprites").c_str());
  bool written = true;
  for (int i = 0; i < kImages; ++i)
    written = written && WritePngImage(("user:s" + std::to_string(i) + ".png").c_str(), 0, 4, 4, 16, pixels.data());
  gUserDataDir = savedUser;
  ASSERT_TRUE(written);
  WritePng(mRoot / "other" / "o.png", 4, 4);
  MountFolder(TStr(mRoot.c_str()), TStr("."));
  const struct {
    const char* how;
    std::function<void(std::unique_ptr<TThumbnailPage>&)> leave;
  } ways[] = {
      {"another folder", [&](std::unique_ptr<TThumbnailPage>& page) { ASSERT_TRUE(page->Build(mRoot.string(), "other", false, 100)); }},
      {"cleared", [](std::unique_ptr<TThumbnailPage>& page) { page->Clear(); }},
      {"gone", [](std::unique_ptr<TThumbnailPage>& page) { page.reset(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    auto page = std::make_unique<TThumbnailPage>();
    ASSERT_TRUE(page->Build(mRoot.string(), "sprites", false, 100));
    std::vector<TThumbnailResult> headers;
    ShowEveryHeader(*page, &headers);
    for (size_t job = 0; job < page->JobCount(); ++job) {
      size_t cell = 0;
      ASSERT_TRUE(GetsThumbnail(headers[job]));
      ASSERT_TRUE(page->ShowThumbnail(job, MakeThumbnailPicture(page->JobAt(job)), &cell));
    }
    const fs::path left = page->GetFolder();
    ASSERT_EQ(FolderNames(left.string()).size(), size_t(kImages) + 1) << "its thumbnails and the placeholder";
    const u64 removedBefore = PageEntriesRemovedOnThisThread();
    way.leave(page);
    EXPECT_EQ(PageEntriesRemovedOnThisThread() - removedBefore, 0u) << "files removed on the thread that left the page";
    FinishCleaning();
    EXPECT_FALSE(fs::exists(left)) << "removed beside it";
    if (page && !page->GetFolder().empty()) {
      EXPECT_TRUE(fs::exists(page->GetFolder() + "/placeholder-w.bmp")) << "the next page's own folder is kept";
      page->Clear();
      FinishCleaning();
    }
  }
  ForgetMounts(mRoot);
}

// Why a file cannot be used, as OK and the page say it: an image the user may not read
// (mode 000, read as an ordinary user: root reads any file) names the system's reason;
// one gone since the page was placed, one that is no image and a damaged one say so.
TEST_F(ImageTree, OkAndThePageSayWhyAFileCannotBeUsed) {
  fs::permissions(mRoot, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path folder = mRoot / "fx";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  WritePng(folder / "locked.png", 8, 8);
  WritePng(folder / "gone.png", 8, 8);
  std::ofstream(folder / "note.png") << "a note, not an image\n";
  std::ofstream(folder / "stub.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8);
  WritePng(folder / "fine.png", 8, 8);
  for (const char* name : {"locked.png", "gone.png", "note.png", "stub.png", "fine.png"})
    GiveToUnprivilegedUser((folder / name).string());
  fs::permissions(folder / "locked.png", fs::perms::none);
  MountFolder(TStr(mRoot.c_str()), TStr("."));
  TThumbnailPage page;
  ASSERT_TRUE(page.Build(mRoot.string(), "fx", false, 100));
  fs::remove(folder / "gone.png");
  const struct {
    const char* name;
    const char* okSays;   // part of OK's refusal; empty: taken
    const char* caption;  // the page's, once the headers are read
  } cases[] = {
      {"locked.png", "The file \"fx\\locked.png\" cannot be read: Permission denied.",
       "locked.png (cannot be read: Permission denied) [0,0]"},
      {"gone.png", "There is no image \"fx\\gone.png\"", "gone.png (missing) [0,0]"},
      {"note.png", "is not an image the engine reads: it is no PNG file", "note.png (not an image) [0,0]"},
      {"stub.png", "is damaged", "stub.png (damaged) [0,0]"},
      {"fine.png", "", "fine.png [8,8]"},
  };
  const std::string failure = RunUnprivileged([&]() -> std::string {
    std::string wrong;
    for (const auto& c : cases) {
      const std::string problem = ImageFieldProblem(mRoot.string(), std::string("fx\\") + c.name);
      if (*c.okSays ? problem.find(c.okSays) == std::string::npos : !problem.empty())
        wrong += std::string(c.name) + ": OK says \"" + problem + "\"\n";
    }
    ShowEveryHeader(page);
    std::set<std::string> captions;
    for (const TThumbnailCell& cell : page.GetCells()) captions.insert(cell.caption);
    for (const auto& c : cases)
      if (!captions.count(c.caption)) wrong += std::string("no caption \"") + c.caption + "\"\n";
    return wrong;
  });
  EXPECT_EQ(failure, "");
  fs::permissions(folder / "locked.png", fs::perms::owner_read | fs::perms::owner_write);
  ForgetMounts(mRoot);
}

}  // namespace
