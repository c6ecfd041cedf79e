// The Image Selector under a virtual display, in the test's own process: a click on a
// folder of large images shows its page at once, from the images' headers, and the
// window takes the next key while their thumbnails are made beside it.
#include <png.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/graphics/codecs/jpegcodec.h"
#include "imageselector.h"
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

class ImageSelectorTest : public EditorInProcessTest {};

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

  auto* selector = new ImageSelector(mFrame, 10000, "Image Selector", wxDefaultPosition, wxSize(400, 300),
                                     wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
  selector->mRootFolder = assets.string() + "/";
  struct {
    bool seen = false;
    size_t jobs = 0, shown = 0;
    std::vector<std::string> entries;
  } afterClick;
  bool keyTaken = false, otherShown = false, started = false;
  std::vector<std::string> otherEntries;
  wxTimer script;
  script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!selector->IsModal() || started) return;
    started = true;
    script.Stop();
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
        afterClick = {true, page.GetJobs().size(), page.ThumbnailsShown(), page.GetEntries()};
        wxUIActionSimulator().Char(key);
      });
    });
    wxRect row;
    if (large.IsOk() && other.IsOk() && tree->GetBoundingRect(large, row, true)) {
      ClickAt(tree, row.x + row.width / 2, row.y + row.height / 2);
      keyTaken = PumpUntil([&] { return tree->GetSelection() == other; }, 30s);
      otherShown = PumpUntil([&] { return selector->GetThumbnailPage().ThumbnailsShown() == 1; }, 30s);
      Pump(300ms);  // any result of the first page still queued comes now, and must be dropped
      otherEntries = selector->GetThumbnailPage().GetEntries();
    }
    selector->EndModal(wxID_CANCEL);
  });
  script.Start(200);
  {
    ModalDeadline deadline("the image selector", 120s);
    selector->ShowModal();
  }
  selector->Destroy();
  Pump(200ms);

  ASSERT_TRUE(afterClick.seen) << "the click on the folder of large images";
  EXPECT_EQ(afterClick.shown, 0u) << "the click's handler returned before any thumbnail was made";
  EXPECT_EQ(afterClick.jobs, 1u) << "only the JPEG is read for a thumbnail";
  std::string page;
  for (const std::string& entry : afterClick.entries) page += entry;
  for (const char* caption :
       {"big.jpg [4096,4096]", "huge.png (too large for a thumbnail) [8192,8192]",
        "wide.png (too large for a texture) [9000,400]"})
    EXPECT_NE(page.find(caption), std::string::npos) << caption << " in\n" << page;
  EXPECT_TRUE(keyTaken) << "the key after the click moved to the other folder";
  EXPECT_TRUE(otherShown) << "the other folder's thumbnail was made";
  ASSERT_EQ(otherEntries.size(), 1u) << "nothing of the first page landed on the second";
  EXPECT_NE(otherEntries[0].find("image1.bmp\""), std::string::npos) << otherEntries[0];
  EXPECT_NE(otherEntries[0].find("dot.png [8,8]"), std::string::npos) << otherEntries[0];
  unsetenv("TMPDIR");
  EXPECT_TRUE(fs::is_empty(mDir / "tmp")) << "the pages and their pictures are removed with the dialog";
}

}  // namespace
