// The pictures held in the program: every PNG file of the source tree's picture folder is
// in the program, byte for byte, and decodes to a bitmap of its size; cut bytes decode to
// nothing.
#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/image.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "inprocess.h"
#include "pictures.h"
#include "toolbarimages.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps newline translation from altering the bytes; a file that can't be opened reads
// as an empty string.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Bitmaps need the toolkit started on the display.
class HeldPictures : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no bitmap is made without a display.
  void SetUp() override { ASSERT_TRUE(mToolkit.Started()) << "no display"; }

  kestrix_gui::TToolkitOnDisplay mToolkit;
};

TEST_F(HeldPictures, EveryPictureFileIsHeldAndDecodesAtItsSize) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(KESTRIX_SOURCE_DIR "/utilities/pictures")) {
    // The lookup name is the file name without folder and extension: "new.png" is sought as "new".
    const std::string name = entry.path().stem().string();
    const TPicture* picture = FindPicture(name.c_str());
    ASSERT_NE(picture, nullptr) << name;
    // The length is passed because PNG data holds zero bytes, where a string built from the
    // pointer alone would end.
    EXPECT_EQ(std::string(picture->bytes, picture->size), Bytes(entry.path())) << name;
    // Decoding the file itself gives the expected size, so no table of sizes has to be kept in
    // step.
    wxImage image(entry.path().string(), wxBITMAP_TYPE_PNG);
    const wxBitmap bitmap = PictureBitmap(name.c_str());
    ASSERT_TRUE(bitmap.IsOk()) << name;
    EXPECT_EQ(bitmap.GetWidth(), image.GetWidth()) << name;
    EXPECT_EQ(bitmap.GetHeight(), image.GetHeight()) << name;
    ++count;
  }
  // An empty folder would otherwise pass with nothing compared.
  EXPECT_GT(count, 0);
}

TEST_F(HeldPictures, ThePicturesThePanesAndToolbarAskForAreThere) {
  const struct {
    const char* name;
    int size;
  } kSizes[] = {{"new", 32}, {"system", 32}, {"help", 32}, {"clearhistory", 16}, {"movelayerdown", 16}};
  for (const auto& c : kSizes) EXPECT_EQ(PictureBitmap(c.name).GetWidth(), c.size) << c.name;
  EXPECT_EQ(GetAddLayerBitmap().GetWidth(), 16);
  EXPECT_EQ(PictureBitmap("about").GetWidth(), 550);
  EXPECT_EQ(PictureBitmap("wizard").GetHeight(), 280);
  EXPECT_FALSE(PictureBitmap("nothing").IsOk());
}

TEST_F(HeldPictures, CutOrForeignBytesGiveAnInvalidBitmap) {
  const TPicture* picture = FindPicture("new");
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(BitmapFromMemory(picture->bytes, int(picture->size)).IsOk());
  // Half the data still starts as a PNG, so the signature alone can't make it valid.
  EXPECT_FALSE(BitmapFromMemory(picture->bytes, int(picture->size) / 2).IsOk());
  EXPECT_FALSE(BitmapFromMemory("not a picture", 13).IsOk());
  // The length is not zero, so it is the null pointer that has to be refused.
  EXPECT_FALSE(BitmapFromMemory(nullptr, 10).IsOk());
}

}  // namespace
