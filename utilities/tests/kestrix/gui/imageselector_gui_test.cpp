// The Image Selector under a virtual display, in the test's own process: a click on a
// folder of large images shows its page at once, from the images' names, and the window
// takes the next key while their headers are read and thumbnails made beside it; leaving
// a page or closing the selector never waits for the image being read.
#include <png.h>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <condition_variable>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <functional>
#include <set>
#include <vector>

#include "core/graphics/codecs/jpegcodec.h"
#include "guiharness.h"
#include "../palettepng.h"
#include "core/files/filemap.h"
#include "imageselector.h"
#include "scripttext.h"
#include "inprocess.h"
#include "kestrixframe.h"
#include "pagecleaner.h"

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

// How the dialog ended, and the texture name it then gave.
struct TSelectorEnd {
  int code = 0;
  std::string imageName;
};

class ImageSelectorTest : public EditorInProcessTest {
 protected:
  // Shows the selector over the game folder root; script runs once its modal loop does,
  // and the dialog is cancelled after it unless the script ended it.
  TSelectorEnd RunSelector(const fs::path& root, std::chrono::seconds limit,
                           const std::function<void(ImageSelector*)>& script) {
    auto* selector = new ImageSelector(mFrame, 10000, "Image Selector", wxDefaultPosition, wxSize(400, 300),
                                       wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
    selector->mRootFolder = root.string() + "/";
    // The game folder as the editor mounts it when it is chosen.
    MountFolder(TStr(root.string().c_str()), TStr("."));
    bool started = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (!selector->IsModal() || started) return;
      started = true;
      timer.Stop();
      script(selector);
      if (selector->IsModal()) selector->EndModal(wxID_CANCEL);
    });
    timer.Start(200);
    TSelectorEnd end;
    {
      ModalDeadline deadline("the image selector", limit);
      end.code = selector->ShowModal();
    }
    end.imageName = selector->GetImageName();
    selector->Destroy();
    PumpUntil([&] { return !wxTopLevelWindows.Find(selector); });
    return end;
  }

  // Selects the folder of that name below the tree's root, as a click on it does; false
  // when there is none.
  static bool SelectFolder(ImageSelector* selector, const std::string& name) {
    wxTreeCtrl* tree = selector->mFolderTree;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId at = tree->GetFirstChild(tree->GetRootItem(), cookie); at.IsOk();
         at = tree->GetNextChild(tree->GetRootItem(), cookie))
      if (tree->GetItemText(at) == name) {
        tree->SelectItem(at);
        return true;
      }
    return false;
  }
};

// While alive, what is queued for the window's thread (a worker's results) waits; the
// window still draws.
struct TPendingEventsHeld {
  TPendingEventsHeld() { wxTheApp->SuspendProcessingOfPendingEvents(); }
  ~TPendingEventsHeld() { wxTheApp->ResumeProcessingOfPendingEvents(); }
  TPendingEventsHeld(const TPendingEventsHeld&) = delete;
  TPendingEventsHeld& operator=(const TPendingEventsHeld&) = delete;
};

// Down a column of the view (list view), where each cell lies and the gaps between them:
// runs of rows under one cell (its index) or under none (-1), top to bottom.
struct TColumnRun {
  int cell, top, bottom;
};
std::vector<TColumnRun> ColumnRuns(const ThumbnailView* view, int x) {
  std::vector<TColumnRun> runs;
  for (int y = 0; y < view->GetClientSize().y; ++y) {
    const int cell = view->CellAt(wxPoint(x, y));
    if (runs.empty() || runs.back().cell != cell) runs.push_back({cell, y, y});
    runs.back().bottom = y;
  }
  return runs;
}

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
    size_t jobs = 0, headers = 0, shown = 0;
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
        afterClick = {true, page.JobCount(), page.HeadersShown(), page.ThumbnailsShown(), page.GetCells()};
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
      otherCells = selector->GetThumbnailPage().GetCells();
    }
  });

  ASSERT_TRUE(afterClick.seen) << "the click on the folder of large images";
  EXPECT_EQ(afterClick.shown, 0u) << "the click's handler returned before any thumbnail was made";
  EXPECT_EQ(afterClick.headers, 0u) << "and before any header was read";
  EXPECT_EQ(afterClick.jobs, 3u) << "every image's header is read beside the window";
  std::set<std::string> captions;
  for (const TThumbnailCell& cell : afterClick.cells) captions.insert(cell.caption);
  EXPECT_EQ(captions, (std::set<std::string>{"big.jpg", "huge.png", "wide.png"})) << "placed from their names";
  EXPECT_TRUE(keyTaken) << "the key after the click moved to the other folder";
  EXPECT_TRUE(otherShown) << "the other folder's thumbnail was made";
  EXPECT_TRUE(settled) << "every result queued was run";
  ASSERT_EQ(otherCells.size(), 1u) << "nothing of the first page landed on the second";
  EXPECT_EQ(fs::path(otherCells[0].picture).filename(), "image1.bmp") << otherCells[0].picture;
  EXPECT_EQ(otherCells[0].caption, "dot.png [8,8]");
  EXPECT_TRUE(PumpUntil([] { return TThumbnailWorker::ThreadsEnding() == 0; }, 30s)) << "the pages' workers ended";
  unsetenv("TMPDIR");
  FinishCleaning();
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
    ThumbnailView* view = selector->mThumbnailView;
    for (TFolderRun& run : runs) {
      const size_t loadedBefore = view->PicturesLoaded();
      if (!SelectFolder(selector, run.folder)) continue;  // the page is built as a click on the folder builds it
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
      run.cells = view->CellCount();
    }
    // A click on a cell's picture chooses it: its name goes into File Name.
    const TThumbnailCell first = selector->GetThumbnailPage().GetCells().at(0);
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
  EXPECT_TRUE(PumpUntil([] { return TThumbnailWorker::ThreadsEnding() == 0; }, 30s)) << "the pages' workers ended";
  unsetenv("TMPDIR");
  FinishCleaning();
  EXPECT_TRUE(fs::is_empty(mDir / "tmp")) << "the pages and their pictures are removed with the dialog";
}

// A double-click anywhere in the page does what OK does with the File Name: on a cell it
// first takes the cell's name; a name OK refuses is refused with its reason and the
// dialog stays; with the field empty nothing happens.
TEST_F(ImageSelectorTest, ADoubleClickInThePageDoesWhatOkDoes) {
  const fs::path assets = mDir / "assets";
  fs::create_directories(assets / "textures");
  fs::create_directories(mDir / "tmp");
  setenv("TMPDIR", (mDir / "tmp").c_str(), 1);
  WriteGreyPng(assets / "textures" / "a.png", 48, 48);
  {
    std::FILE* text = std::fopen((assets / "textures" / "text.png").c_str(), "w");
    ASSERT_NE(text, nullptr);
    std::fputs("this is a note, not an image\n", text);
    std::fclose(text);
  }

  const struct {
    const char* what;
    const char* clickedFirst;   // the cell clicked once before, or none
    const char* doubleClicked;  // the cell double-clicked, or none: the gap between the cells
    bool ends;                  // with OK
    const char* imageName;      // then given
    const char* refusal;        // part of the message shown, or none
  } cases[] = {
      {"on a cell", "", "a.png", true, "textures/a", ""},
      {"between cells, a cell clicked before", "a.png", "", true, "textures/a", ""},
      {"on a file that is no image", "", "text.png", false, "", "is not an image the engine reads"},
      {"between cells, the File Name empty", "", "", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool doubleClicked = false, endedWithOk = false, stayed = false;
    std::string message, field;
    const TSelectorEnd end = RunSelector(assets, 120s, [&](ImageSelector* selector) {
      ThumbnailView* view = selector->mThumbnailView;
      selector->mSizeSlider->SetValue(50);  // both cells and the gap between them in view
      ASSERT_TRUE(SelectFolder(selector, "textures"));
      ASSERT_TRUE(PumpUntil(
          [&] {
            return selector->GetThumbnailPage().ThumbnailsShown() == 1 && selector->ThumbnailResultsQueued() == 0;
          },
          30s));
      const std::vector<TThumbnailCell> cells = selector->GetThumbnailPage().GetCells();
      ASSERT_EQ(cells.size(), 2u);
      const auto indexOf = [&](const std::string& name) {
        for (size_t i = 0; i < cells.size(); ++i)
          if (cells[i].field == "textures\\" + name) return int(i);
        return -1;
      };
      const std::vector<TColumnRun> runs = ColumnRuns(view, 12);
      const auto pointIn = [&](int cell) {
        // A gap is a run under no cell with a cell above and below it.
        for (size_t i = 0; i < runs.size(); ++i)
          if (runs[i].cell == cell && (cell >= 0 || (i > 0 && i + 1 < runs.size())))
            return wxPoint(12, (runs[i].top + runs[i].bottom) / 2);
        return wxPoint(-1, -1);
      };
      if (*c.clickedFirst) {
        const wxPoint at = pointIn(indexOf(c.clickedFirst));
        ASSERT_GE(at.y, 0) << c.clickedFirst << " is in view";
        ClickAt(view, at.x, at.y);
        ASSERT_TRUE(PumpUntil([&] { return !selector->mFileNameCtrl->GetValue().empty(); }));
      }
      const wxPoint at = pointIn(*c.doubleClicked ? indexOf(c.doubleClicked) : -1);
      ASSERT_GE(at.y, 0) << (*c.doubleClicked ? c.doubleClicked : "the gap between the cells") << " is in view";
      MessageBoxCloser closer;
      doubleClicked = DoubleClickAt(view, at);
      // What the release queued (the dialog's end, or OK's refusal, answered by the
      // closer in its own loop) has run once the frame's timer ticked twice more; an end
      // or a refusal to come is waited for, however slowly a loaded machine brings it.
      PumpTicks(2);
      if (c.ends || *c.refusal) PumpUntil([&] { return !selector->IsModal() || closer.Closed(); }, 60s);
      endedWithOk = !selector->IsModal() && selector->GetReturnCode() == wxID_OK;
      stayed = selector->IsModal();
      message = closer.Text();
      for (char& ch : message)
        if (ch == '\n') ch = ' ';  // the box breaks long lines
      field = FromWx(selector->mFileNameCtrl->GetValue());
    });
    EXPECT_TRUE(doubleClicked) << "the view took one double-click";
    EXPECT_EQ(endedWithOk, c.ends);
    EXPECT_EQ(stayed, !c.ends);
    EXPECT_EQ(end.code, c.ends ? wxID_OK : wxID_CANCEL);
    if (c.ends) {
      EXPECT_EQ(end.imageName, c.imageName);
    }
    if (*c.refusal) {
      EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
      EXPECT_NE(message.find("textures\\text.png"), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, "");
    }
    if (!c.ends && !*c.refusal) {
      EXPECT_EQ(field, "") << "nothing filled the File Name";
    }
  }
  unsetenv("TMPDIR");
}

// A thumbnail that fails once its page is drawn changes its cell's caption to say so,
// past the picture's width: the caption is drawn whole at once, not cut at the picture.
TEST_F(ImageSelectorTest, ACaptionChangedByAFailedThumbnailIsDrawnWhole) {
  const fs::path assets = mDir / "assets";
  fs::create_directories(assets / "broken");
  fs::create_directories(mDir / "tmp");
  setenv("TMPDIR", (mDir / "tmp").c_str(), 1);
  // Its header reads, its pixels are cut off: the page waits for its thumbnail, which fails.
  const fs::path cut = assets / "broken" / "cut.png";
  WriteGreyPng(cut, 64, 64);
  fs::resize_file(cut, 60);

  bool drawnWaiting = false, failed = false, steady = false;
  std::string waitingCaption, caption;
  int textWidth = 0, pictureWidth = 0, drawnWidth = -1;
  RunSelector(assets, 120s, [&](ImageSelector* selector) {
    ThumbnailView* view = selector->mThumbnailView;
    selector->mSizeSlider->SetValue(50);
    const size_t loaded = view->PicturesLoaded();
    {
      // The thumbnail's result is held in the window's queue until the page has been drawn
      // with the caption it waits with.
      const TPendingEventsHeld held;
      ASSERT_TRUE(SelectFolder(selector, "broken"));
      drawnWaiting = PumpUntil(
          // its header's result and its thumbnail's, both held
          [&] { return view->PicturesLoaded() > loaded && selector->ThumbnailResultsQueued() == 2; }, 30s);
      if (!selector->GetThumbnailPage().GetCells().empty()) waitingCaption = selector->GetThumbnailPage().GetCells()[0].caption;
    }
    // Its placeholder is read when the changed cell is drawn.
    failed = PumpUntil(
        [&] {
          return selector->GetThumbnailPage().ThumbnailsShown() == 1 && selector->ThumbnailResultsQueued() == 0 &&
                 view->PicturesLoaded() > loaded + 1;
        },
        30s);
    ASSERT_EQ(selector->GetThumbnailPage().GetCells().size(), 1u);
    const TThumbnailCell cell = selector->GetThumbnailPage().GetCells()[0];
    caption = cell.caption;
    pictureWidth = cell.width;
    textWidth = view->GetTextExtent(ToWx(caption)).x;
    // The caption's rows: below the picture, at the page's margin.
    const wxPoint origin = view->ClientToScreen(view->CalcScrolledPosition(wxPoint(0, 0)));
    const int left = origin.x + 8, top = origin.y + 8 + cell.height + 2;
    const int bottom = top + view->GetCharHeight() + 2, right = view->ClientToScreen(wxPoint(0, 0)).x + view->GetClientSize().x;
    // The rightmost column of the rows that differs from the page's background, read where
    // two shots in a row agree.
    const auto rightmost = [&](const TShot& shot) {
      if (shot.width < right || shot.height < bottom) return -1;
      const uint32_t background = shot.At(left - 6, (top + bottom) / 2);
      const auto differs = [&](uint32_t pixel) {
        int sum = 0;
        for (int shift : {0, 8, 16}) sum += std::abs(int((pixel >> shift) & 0xFF) - int((background >> shift) & 0xFF));
        return sum > 96;
      };
      for (int x = right - 1; x >= left; --x)
        for (int y = top; y < bottom; ++y)
          if (differs(shot.At(x, y))) return x;
      return -1;
    };
    int last = -2;
    steady = PumpUntil(
        [&] {
          const int now = rightmost(TakeShot(mDir / "caption.ppm"));
          const bool same = now == last;
          last = now;
          return same;
        },
        10s);
    drawnWidth = last < 0 ? -1 : last - left + 1;
    if (drawnWidth < textWidth - 4) SavePng(TakeShot(mDir / "caption.ppm"), mDir / "caption.png");
  });
  EXPECT_TRUE(drawnWaiting) << "the page was drawn before its thumbnail's result ran";
  EXPECT_EQ(waitingCaption, "cut.png") << "placed from its name alone";
  EXPECT_TRUE(failed) << "the thumbnail failed and its cell was drawn again";
  EXPECT_EQ(caption, "cut.png (damaged) [64,64]");
  ASSERT_GT(textWidth, pictureWidth + 20) << "the caption passes its picture";
  EXPECT_TRUE(steady) << "two shots in a row agreed";
  // Glyphs may start and end a pixel or two inside the text's extent.
  EXPECT_GE(drawnWidth, textWidth - 4) << "the caption is drawn " << drawnWidth << " of its " << textWidth
                                       << " pixels wide";
  EXPECT_LE(drawnWidth, textWidth + 2);
  unsetenv("TMPDIR");
}

// A thumbnail of an image with transparent pixels is drawn over the page, as the image
// would show on it: where the pixels are transparent the page's colour shows, not the
// black they store, and the cross shows red. Read from the screen.
TEST_F(ImageSelectorTest, AThumbnailShowsThePageWhereItsImageIsTransparent) {
  const fs::path assets = mDir / "assets";
  fs::create_directories(assets / "stars");
  fs::create_directories(mDir / "tmp");
  setenv("TMPDIR", (mDir / "tmp").c_str(), 1);
  // A red cross on transparent black.
  const auto onCross = [](unsigned at) { return at >= 20 && at < 28; };
  WritePalettePng(assets / "stars" / "cross.png", 48, 48, {{255, 0, 0}},
                  [&](unsigned x, unsigned y) { return png_byte(onCross(x) || onCross(y) ? 1 : 0); });

  bool made = false, steady = false;
  uint32_t page = 0, corner = 0, centre = 0;
  RunSelector(assets, 120s, [&](ImageSelector* selector) {
    ThumbnailView* view = selector->mThumbnailView;
    ASSERT_TRUE(SelectFolder(selector, "stars"));
    made = PumpUntil(
        [&] { return selector->GetThumbnailPage().ThumbnailsShown() == 1 && selector->ThumbnailResultsQueued() == 0; },
        30s);
    ASSERT_EQ(selector->GetThumbnailPage().GetCells().size(), 1u);
    const TThumbnailCell cell = selector->GetThumbnailPage().GetCells()[0];
    // The picture's place on the screen: at the page's margin, the cell's size.
    const wxPoint origin = view->ClientToScreen(view->CalcScrolledPosition(wxPoint(0, 0)));
    const int left = origin.x + 8, top = origin.y + 8;
    // Read where two shots in a row agree and the cross is drawn.
    uint32_t last[3] = {1, 1, 1};
    steady = PumpUntil(
        [&] {
          const TShot shot = TakeShot(mDir / "cross.ppm");
          if (shot.width <= left + cell.width || shot.height <= top + cell.height) return false;
          const uint32_t now[3] = {shot.At(left - 4, top + cell.height / 2), shot.At(left + cell.width / 8, top + cell.height / 8),
                                   shot.At(left + cell.width / 2, top + cell.height / 2)};
          const bool same = std::equal(now, now + 3, last) && (now[2] & 0xFFFFFF) == 0xFF0000;
          std::copy(now, now + 3, last);
          return same;
        },
        30s);
    page = last[0] & 0xFFFFFF;
    corner = last[1] & 0xFFFFFF;
    centre = last[2] & 0xFFFFFF;
    if (corner != page) SavePng(TakeShot(mDir / "cross.ppm"), mDir / "cross.png");
  });
  EXPECT_TRUE(made) << "the thumbnail was made";
  EXPECT_TRUE(steady) << "two shots in a row agreed, the cross drawn";
  EXPECT_EQ(centre, 0xFF0000u) << std::hex << centre;
  EXPECT_EQ(corner, page) << "a transparent part shows " << std::hex << corner << ", the page " << page;
  EXPECT_NE(corner, 0u) << "not the black the pixels store";
  unsetenv("TMPDIR");
}

// Holds every row a thumbnail worker decodes until the test lets them go: the decode
// under way is held there while the window goes on. A guard ends the hold if nobody lets
// it go (a window waiting for the worker), so the test fails instead of hanging.
class TRowHold {
 public:
  TRowHold() {
    TThumbnailWorker::SetRowHookForTest([this] {
      std::unique_lock lock(mMutex);
      ++mRows;
      if (!mReleased && !mCondition.wait_for(lock, std::chrono::seconds(20), [this] { return mReleased; }))
        mGuardEnded = true;
    });
  }
  ~TRowHold() {
    Release();
    TThumbnailWorker::SetRowHookForTest(nullptr);
  }
  void Release() {
    std::lock_guard lock(mMutex);
    mReleased = true;
    mCondition.notify_all();
  }
  int Rows() {
    std::lock_guard lock(mMutex);
    return mRows;
  }
  // A row is waiting to be let go.
  bool Holding() {
    std::lock_guard lock(mMutex);
    return mRows > 0 && !mReleased && !mGuardEnded;
  }
  bool GuardEnded() {
    std::lock_guard lock(mMutex);
    return mGuardEnded;
  }

 private:
  std::mutex mMutex;
  std::condition_variable mCondition;
  int mRows = 0;
  bool mReleased = false, mGuardEnded = false;
};

// The worker of a page, stopped while a decode of its image is held under way: Stop
// returns at once, its owner (the dialog) is then destroyed, and once the decode is let
// go it gives the image up at that row, hands nothing over and writes no picture. Under
// the sanitized build nothing of the owner may be touched after it is gone.
TEST_F(ImageSelectorTest, AWorkerStoppedMidImageReturnsAtOnceAndTouchesNothingOfItsOwnerAfter) {
  const fs::path game = mDir / "game";
  fs::create_directories(game / "held");
  WriteGreyPng(game / "held" / "a.png", 64, 64);
  {
    std::vector<u8> pixels(64 * 64 * 4, 120);
    const fs::path jpeg = game / "held" / "b.jpg";
    std::fclose(std::fopen(jpeg.c_str(), "wb"));
    ASSERT_TRUE(WriteJpegImage(("::" + jpeg.string()).c_str(), 0.9f, 64, 64, 64 * 4, pixels.data()));
  }
  MountFolder(TStr(game.c_str()), TStr("."));
  for (const char* name : {"b.jpg", "a.png"}) {
    SCOPED_TRACE(name);
    TThumbnailPage page;
    ASSERT_TRUE(page.Build(game.string(), "held", false, 100));
    // The page's listing cut to the one image.
    auto listing = std::make_shared<TPageListing>(*page.GetListing());
    listing->names = name;
    listing->ends = {u32(listing->names.size())};
    listing->jpegs = fs::path(name).extension() == ".jpg" ? 1 : 0;
    const std::string picture = listing->Picture(0);
    TRowHold hold;
    auto* owner = new wxEvtHandler;
    size_t handed = 0, handedAtStop = 0;  // its header may come before the decode is held
    bool stoppedWhileHeld = false;
    {
      TThumbnailWorker worker;
      worker.Start(owner, std::move(listing), [&](std::vector<TThumbnailResult> results) { handed += results.size(); });
      ASSERT_TRUE(PumpUntil([&] { return hold.Holding(); }, std::chrono::seconds(30))) << "the decode began";
      worker.Stop();
      stoppedWhileHeld = hold.Holding();
      handedAtStop = handed;
      delete owner;  // the dialog goes while its worker still decodes
      // The worker object goes too: its thread is not waited for.
    }
    EXPECT_TRUE(stoppedWhileHeld) << "Stop returned while the decode was held under way";
    page.Clear();
    EXPECT_EQ(TThumbnailWorker::ThreadsEnding(), 1u) << "the thread still decodes";
    hold.Release();
    EXPECT_TRUE(PumpUntil([] { return TThumbnailWorker::ThreadsEnding() == 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(hold.Rows(), 1) << "the image was given up at the row held";
    EXPECT_FALSE(hold.GuardEnded());
    EXPECT_FALSE(fs::exists(picture)) << "no picture written for a page left";
    FinishCleaning();
    EXPECT_FALSE(fs::exists(fs::path(picture).parent_path())) << "the page's folder went with the worker's last job";
    EXPECT_LE(handedAtStop, 1u) << "at most the header before the decode";
    EXPECT_EQ(handed, handedAtStop) << "nothing handed to the owner after Stop";
  }
  for (auto it = gFileMap.begin(); it != gFileMap.end();)
    it = it->second.Find(game.c_str()) >= 0 ? gFileMap.erase(it) : std::next(it);
}

// In the dialog: a folder whose image is being read is left for another by a key, and the
// selector is closed while that one's image is read: each answers while the decode under
// way is held, and nothing of either page is left once the decodes give up.
TEST_F(ImageSelectorTest, AFolderLeftMidImageAndCancelAnswerWhileTheImageIsRead) {
  const fs::path assets = mDir / "assets";
  for (const char* folder : {"first", "second"}) {
    fs::create_directories(assets / folder);
    WriteGreyPng(assets / folder / "a.png", 256, 256);
  }
  fs::create_directories(mDir / "tmp");
  setenv("TMPDIR", (mDir / "tmp").c_str(), 1);
  TRowHold hold;
  bool firstHeld = false, keyTakenWhileHeld = false, secondHeld = false;
  RunSelector(assets, 120s, [&](ImageSelector* selector) {
    wxTreeCtrl* tree = selector->mFolderTree;
    wxTreeItemIdValue cookie;
    wxTreeItemId first, second;
    for (wxTreeItemId at = tree->GetFirstChild(tree->GetRootItem(), cookie); at.IsOk();
         at = tree->GetNextChild(tree->GetRootItem(), cookie))
      (tree->GetItemText(at) == "first" ? first : second) = at;
    if (!first.IsOk() || !second.IsOk()) return;
    tree->SelectItem(first);
    tree->SetFocus();
    firstHeld = PumpUntil([&] { return hold.Holding(); }, 30s);
    const int key = tree->GetNextSibling(first).IsOk() ? WXK_DOWN : WXK_UP;
    for (int press = 0; press < 5 && tree->GetSelection() != second; ++press) {
      wxUIActionSimulator().Char(key);
      PumpUntil([&] { return tree->GetSelection() == second; }, 10s);
    }
    keyTakenWhileHeld = tree->GetSelection() == second && hold.Holding();
    // The second page's decode begins and is held too: the selector closes meanwhile.
    secondHeld = PumpUntil([&] { return hold.Rows() >= 2; }, 30s) && hold.Holding();
  });
  const bool closedWhileHeld = hold.Holding();
  hold.Release();
  EXPECT_TRUE(firstHeld) << "the first folder's decode began";
  EXPECT_TRUE(keyTakenWhileHeld) << "the key moved to the other folder while the first folder's image was read";
  EXPECT_TRUE(secondHeld) << "the second folder's decode began";
  EXPECT_TRUE(closedWhileHeld) << "the selector closed while the second folder's image was read";
  EXPECT_TRUE(PumpUntil([] { return TThumbnailWorker::ThreadsEnding() == 0; }, 30s));
  EXPECT_FALSE(hold.GuardEnded());
  unsetenv("TMPDIR");
  FinishCleaning();
  EXPECT_TRUE(fs::is_empty(mDir / "tmp")) << "the pages and their pictures are removed once their workers end";
}

// A page of thousands of cells is laid out without measuring each caption (each of its
// characters once), and still wide enough to draw its widest caption whole, whether that
// caption is the longest or one of fewer, wider characters.
TEST_F(ImageSelectorTest, APageOfThousandsIsLaidOutMeasuringEachCharacterOnceAndDrawsEveryCaptionWhole) {
  const struct {
    const char* page;
    std::vector<std::string> names;
  } cases[] = {
      {"sprites", [] {
         std::vector<std::string> names;
         for (int i = 0; i < 10000; ++i) names.push_back("sprite" + std::to_string(i) + ".png");
         return names;
       }()},
      {"narrow and wide", {std::string(40, 'i') + ".png", std::string(20, 'W') + ".png", "M.png", "\xE6\xBC\xA2\xE5\xAD\x97.png"}},
  };
  fs::create_directories(mDir / "tmp");
  setenv("TMPDIR", (mDir / "tmp").c_str(), 1);  // the page's pictures go to a folder of the test's own
  auto* view = new ThumbnailView(mFrame, wxID_ANY, wxSize(200, 150));
  TThumbnailPage page;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const fs::path folder = mDir / c.page;
    fs::create_directories(folder);
    std::set<wxUint32> characters;
    for (const std::string& name : c.names) {
      std::ofstream(folder / name).put('x');
      for (const wxUniChar ch : ToWx(name)) characters.insert(ch.GetValue());
    }
    ASSERT_TRUE(page.Build(mDir.string(), c.page, false, 10));
    ASSERT_EQ(page.CellCount(), c.names.size());
    const size_t before = view->TextsMeasured();
    view->ShowPage(page);
    EXPECT_LE(view->TextsMeasured() - before, characters.size() + 1) << "texts measured for " << c.names.size() << " cells";
    const int width = view->GetVirtualSize().x;
    for (const std::string& name : c.names) ASSERT_LE(view->GetTextExtent(ToWx(name)).x + 16, width) << name;
  }
  view->Destroy();
  page.Clear();
  unsetenv("TMPDIR");
  FinishCleaning();
}

// A click on a folder of many names places its page with no name looked up one by one in
// the engine's name space and no cell made but those drawn: the window's thread does one
// pass over the names and what it shows.
TEST_F(ImageSelectorTest, APageOfManyNamesIsPlacedWithoutALookUpPerNameAndMakesOnlyTheCellsItDraws) {
  const fs::path assets = mDir / "assets";
  fs::create_directories(assets / "many");
  fs::create_directories(mDir / "tmp");
  setenv("TMPDIR", (mDir / "tmp").c_str(), 1);
  constexpr size_t kNames = 20000;
  for (size_t i = 0; i < kNames; ++i) std::ofstream(assets / "many" / ("sprite" + std::to_string(i) + ".png")).put('x');
  u64 lookUps = ~u64(0);
  size_t made = ~size_t(0), cells = 0;
  bool drawn = false;
  RunSelector(assets, 120s, [&](ImageSelector* selector) {
    ThumbnailView* view = selector->mThumbnailView;
    const size_t loaded = view->PicturesLoaded();
    const TPendingEventsHeld held;  // the worker's results wait: the count is the placing's
    const u64 before = NameLookupsOnThisThread();
    if (!SelectFolder(selector, "many")) return;
    lookUps = NameLookupsOnThisThread() - before;
    drawn = PumpUntil([&] { return view->PicturesLoaded() > loaded; }, 30s);
    made = selector->GetThumbnailPage().CellsMade();
    cells = view->CellCount();
  });
  EXPECT_TRUE(drawn) << "the page was drawn";
  EXPECT_EQ(cells, kNames);
  EXPECT_EQ(lookUps, 0u) << "names looked up in the name space while the page was placed";
  // A handful of cells is in view (each drawn once or a few times), and the widest caption.
  EXPECT_LT(made, 100u) << "cells made for a page of " << kNames << " names";
  unsetenv("TMPDIR");
  FinishCleaning();
}

}  // namespace
