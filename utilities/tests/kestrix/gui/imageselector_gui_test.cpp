// The Image Selector under a virtual display, in the test's own process: a click on a
// folder of large images shows its page at once, from the images' headers, and the
// window takes the next key while their thumbnails are made beside it.
#include <png.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "core/graphics/codecs/jpegcodec.h"
#include "imageselector.h"
#include "scripttext.h"
#include "inprocess.h"
#include "kestrixframe.h"

namespace {

using namespace kestrix_gui;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A grey PNG of that size written by the library a row at a time, quickly compressed.
void WriteGreyPng(const fs::path& path, u32 width, u32 height) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, out);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<u8> row(width);
  for (u32 y = 0; y < height; ++y) {
    for (u32 x = 0; x < width; ++x) row[x] = u8(x ^ y);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
}

class ImageSelectorTest : public EditorInProcessTest {
 protected:
  // Shows the selector over the game folder root; script runs once its modal loop does,
  // and the dialog ends after it.
  void RunSelector(const fs::path& root, std::chrono::seconds limit, const std::function<void(ImageSelector*)>& script) {
    auto* selector = new ImageSelector(mFrame, 10000, "Image Selector", wxDefaultPosition, wxSize(400, 300),
                                       wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
    selector->mRootFolder = root.string() + "/";
    bool started = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (!selector->IsModal() || started) return;
      started = true;
      timer.Stop();
      script(selector);
      selector->EndModal(wxID_CANCEL);
    });
    timer.Start(200);
    {
      ModalDeadline deadline("the image selector", limit);
      selector->ShowModal();
    }
    selector->Destroy();
    PumpUntil([&] { return !wxTopLevelWindows.Find(selector); });
  }
};

TEST_F(ImageSelectorTest, AFolderOfLargeImagesLeavesTheWindowFreeWhileItsThumbnailsAreMade) {
  const fs::path assets = mDir / "assets";
  fs::create_directories(assets / "large");
  fs::create_directories(assets / "small");
  fs::create_directories(mDir / "tmp");
  setenv("TMPDIR", (mDir / "tmp").c_str(), 1);  // the pages go to a folder of the test's own
  {
    std::vector<u8> pixels(size_t(4096) * 4096 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = u8(i / 4 % 4096 / 16 + i / (4096 * 4 * 16));
    const fs::path big = assets / "large" / "big.jpg";
    std::fclose(std::fopen(big.c_str(), "wb"));
    ASSERT_TRUE(WriteJpegImage(("::" + big.string()).c_str(), 0.9f, 4096, 4096, 4096 * 4, pixels.data()));
  }
  WriteGreyPng(assets / "large" / "huge.png", 8192, 8192);
  WriteGreyPng(assets / "large" / "wide.png", 9000, 400);
  WriteGreyPng(assets / "small" / "dot.png", 8, 8);

  struct {
    bool seen = false;
    size_t jobs = 0, shown = 0;
    std::vector<TThumbnailCell> cells;
  } afterClick;
  bool keyTaken = false, otherShown = false, settled = false;
  std::vector<TThumbnailCell> otherCells;
  RunSelector(assets, 120s, [&](ImageSelector* selector) {
    wxTreeCtrl* tree = selector->mFolderTree;
    const wxTreeItemId root = tree->GetRootItem();
    wxTreeItemId large, other;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(root, cookie); item.IsOk(); item = tree->GetNextChild(root, cookie))
      (tree->GetItemText(item) == "large" ? large : other) = item;
    const int key = tree->GetNextSibling(large).IsOk() ? WXK_DOWN : WXK_UP;  // to the other folder
    tree->Bind(wxEVT_TREE_SEL_CHANGED, [&, large, key](wxTreeEvent& event) {
      event.Skip();
      if (event.GetItem() != large || afterClick.seen) return;
      // Queued before any thumbnail of the page can be handed back: it runs as soon as
      // the dialog's own handler of this click has returned, and presses the next key.
      selector->CallAfter([&, key] {
        const TThumbnailPage& page = selector->GetThumbnailPage();
        afterClick = {true, page.GetJobs().size(), page.ThumbnailsShown(), page.GetCells()};
        wxUIActionSimulator().Char(key);
      });
    });
    wxRect row;
    if (large.IsOk() && other.IsOk() && tree->GetBoundingRect(large, row, true)) {
      ClickAt(tree, row.x + row.width / 2, row.y + row.height / 2);
      keyTaken = PumpUntil([&] { return tree->GetSelection() == other; }, 30s);
      otherShown = PumpUntil([&] { return selector->GetThumbnailPage().ThumbnailsShown() == 1; }, 30s);
      // Every result of the first page still queued has run, and must have been dropped.
      settled = PumpUntil([&] { return selector->ThumbnailResultsQueued() == 0; }, 30s);
      otherCells = selector->mThumbnailView->GetCells();
    }
  });

  ASSERT_TRUE(afterClick.seen) << "the click on the folder of large images";
  EXPECT_EQ(afterClick.shown, 0u) << "the click's handler returned before any thumbnail was made";
  EXPECT_EQ(afterClick.jobs, 1u) << "only the JPEG is read for a thumbnail";
  std::set<std::string> captions;
  for (const TThumbnailCell& cell : afterClick.cells) captions.insert(cell.caption);
  EXPECT_EQ(captions, (std::set<std::string>{"big.jpg [4096,4096]", "huge.png (too large for a thumbnail) [8192,8192]",
                                             "wide.png (too large for a texture) [9000,400]"}));
  EXPECT_TRUE(keyTaken) << "the key after the click moved to the other folder";
  EXPECT_TRUE(otherShown) << "the other folder's thumbnail was made";
  EXPECT_TRUE(settled) << "every result queued was run";
  ASSERT_EQ(otherCells.size(), 1u) << "nothing of the first page landed on the second";
  EXPECT_EQ(fs::path(otherCells[0].picture).filename(), "image1.bmp") << otherCells[0].picture;
  EXPECT_EQ(otherCells[0].caption, "dot.png [8,8]");
  unsetenv("TMPDIR");
  EXPECT_TRUE(fs::is_empty(mDir / "tmp")) << "the pages and their pictures are removed with the dialog";
}

// A game's folder of a few hundred sprites, and one of large images: the window takes a
// key typed into File Name while the thumbnails are made, and each finished thumbnail
// reads its own picture into its cell alone, never the whole page again.
TEST_F(ImageSelectorTest, EachFinishedThumbnailIsDrawnIntoItsOwnCellAndTypedKeysShowMeanwhile) {
  const fs::path assets = mDir / "assets";
  fs::create_directories(assets / "many");
  fs::create_directories(assets / "large");
  fs::create_directories(mDir / "tmp");
  setenv("TMPDIR", (mDir / "tmp").c_str(), 1);
  constexpr size_t kMany = 200;
  for (size_t i = 0; i < kMany; ++i) WriteGreyPng(assets / "many" / ("sprite" + std::to_string(i) + ".png"), 48, 48);
  for (const char* name : {"a.png", "b.png", "c.png"}) WriteGreyPng(assets / "large" / name, 3000, 3000);

  struct TFolderRun {
    const char* folder;
    size_t jobs;
    bool typed = false, allShown = false;
    size_t loaded = 0;  // pictures read into the view from the page shown until every thumbnail is drawn
    size_t cells = 0;
  } runs[] = {{"many", kMany}, {"large", 3}};
  std::string clicked;
  RunSelector(assets, 200s, [&](ImageSelector* selector) {
    wxTreeCtrl* tree = selector->mFolderTree;
    ThumbnailView* view = selector->mThumbnailView;
    for (TFolderRun& run : runs) {
      wxTreeItemIdValue cookie;
      wxTreeItemId item;
      for (wxTreeItemId at = tree->GetFirstChild(tree->GetRootItem(), cookie); at.IsOk();
           at = tree->GetNextChild(tree->GetRootItem(), cookie))
        if (tree->GetItemText(at) == run.folder) item = at;
      if (!item.IsOk()) continue;
      const size_t loadedBefore = view->PicturesLoaded();
      tree->SelectItem(item);  // the page is built as a click on the folder builds it
      selector->mFileNameCtrl->SetValue("");
      selector->mFileNameCtrl->SetFocus();
      // A key is pressed again when nothing came of it: the field may not take keys yet.
      for (int press = 0; press < 5 && !run.typed; ++press) {
        wxUIActionSimulator().Char('q');
        run.typed = PumpUntil([&] { return !selector->mFileNameCtrl->GetValue().empty(); }, 10s);
      }
      run.allShown = PumpUntil(
          [&] {
            return selector->GetThumbnailPage().ThumbnailsShown() == run.jobs && selector->ThumbnailResultsQueued() == 0;
          },
          60s);
      // The view is drawn whole once more: the cells shown read nothing again.
      view->Refresh();
      PumpUntil([&] { return view->PicturesLoaded() > loadedBefore; }, 30s);
      run.loaded = view->PicturesLoaded() - loadedBefore;
      run.cells = view->GetCells().size();
    }
    // A click on a cell's picture chooses it: its name goes into File Name.
    const TThumbnailCell first = view->GetCells().at(0);
    ClickAt(view, 8 + first.width / 2, 8 + first.height / 2);
    PumpUntil([&] { return selector->mFileNameCtrl->GetValue() == first.field; });
    clicked = FromWx(selector->mFileNameCtrl->GetValue());
  });

  for (const TFolderRun& run : runs) {
    SCOPED_TRACE(run.folder);
    EXPECT_TRUE(run.typed) << "the key typed into File Name showed while the thumbnails were made";
    EXPECT_TRUE(run.allShown) << "every thumbnail was made and handed to the window";
    EXPECT_EQ(run.cells, run.jobs);
    // One picture per cell drawn once its thumbnail is made, and the placeholder a cell
    // waits with: never the page's pictures again for each thumbnail.
    EXPECT_GE(run.loaded, 1u);
    EXPECT_LE(run.loaded, run.jobs + 1) << "pictures read for " << run.jobs << " thumbnails";
  }
  EXPECT_EQ(clicked, "large\\a.png");
  unsetenv("TMPDIR");
  EXPECT_TRUE(fs::is_empty(mDir / "tmp")) << "the pages and their pictures are removed with the dialog";
}

}  // namespace
