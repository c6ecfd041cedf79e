// The image selector's model: the folder tree under the game folder, the thumbnail
// page of one folder (its cells, with their pictures in a private temporary folder
// that is removed again), and the texture name of a chosen file.
#pragma once

#include <string>
#include <vector>

#include "core/base/qotypes.h"

// The File Name field as effect scripts name textures: up to the last "." (empty when
// there is none or it is the first character), every "\" turned into "/".
std::string GetImageName(const std::string& fileField);

// Why the File Name field names no image, or "" when it names one: a name relative to
// the game folder root ("\\" or "/" separating folders, as a thumbnail's name or a typed
// one) that the engine finds through its file map, as a script would (the root mounted
// in it, packs included), with the header of the JPEG, JPEG 2000 or PNG image its
// extension gives. A script given any other name loads no texture.
std::string ImageFieldProblem(const std::string& root, const std::string& fileField);

// The thumbnail slider's value (10 to 200) as a scale: the list view's square side
// (150 x scale, cut toward zero) and one flow-view image extent (of a side as large as
// a header may declare: 2^32 - 1).
int ThumbnailSide(int sliderValue);
i64 FlowExtent(u32 pixels, int sliderValue);

// A folder and its sub-folders, in the order the system lists them; hidden folders and
// symbolic links are not followed, and the tree stops kMaxFolderDepth levels down.
struct TFolderNode {
  std::string name;
  std::vector<TFolderNode> children;
};
constexpr int kMaxFolderDepth = 24;
TFolderNode ReadFolderTree(const std::string& folder);

// A tree item's relative path: the labels below the root joined with "\"; and its
// folder on disk. The root item itself has the empty relative path (the game folder).
std::string ItemRelativePath(const std::vector<std::string>& labelsBelowRoot);
std::string ItemFolder(const std::string& root, const std::string& relativePath);

// One image as the page shows it: its picture drawn at width x height, the caption
// below it (none in the flow view), and the File Name a click on it gives.
struct TThumbnailCell {
  std::string field;    // relative to the game folder, "\" separated
  std::string picture;  // a BMP: the thumbnail or one of the page's placeholders
  std::string caption;
  int width = 0, height = 0;
  bool operator==(const TThumbnailCell&) const = default;
};

// One image of a page whose thumbnail is still to be made, beside the window's thread.
struct TThumbnailJob {
  size_t entry = 0;     // its entry on the page
  std::string image;    // the image file's real path
  char kind = 'p';      // 'j' JPEG, 'p' PNG
  std::string picture;  // where its thumbnail is written, as a BMP
};

// The largest side of a thumbnail picture: the list view's largest square; and of an
// image in the flow view.
constexpr unsigned kThumbnailPictureSide = 300;
constexpr int kMaxFlowSide = 600;

// Reads the job's image scaled down while it is read and writes its thumbnail picture;
// false when the image cannot be read or the picture cannot be written. Any thread.
bool MakeThumbnailPicture(const TThumbnailJob& job);

// One thumbnail page. Build makes a private folder for its pictures (prefix "TMP_" in
// the system's temporary folder); Clear and the destructor remove that folder and
// everything in it.
class TThumbnailPage {
 public:
  TThumbnailPage() = default;
  ~TThumbnailPage() { Clear(); }
  TThumbnailPage(const TThumbnailPage&) = delete;
  TThumbnailPage& operator=(const TThumbnailPage&) = delete;

  // The page of folder relativePath under root: every "*.jpg" first, then every "*.png",
  // each captioned with the size its header gives (read through the engine under
  // relativePath + "/" + name, so the root must be mounted). An image that fits a
  // thumbnail shows a waiting placeholder and has a job; one past the image bounds or
  // the thumbnail cap a placeholder captioned with why; a PNG whose header cannot be
  // read a placeholder captioned "(cannot be read)", 0 x 0 (a JPEG is left out). Nothing
  // is decoded here. False when the page's folder cannot be made.
  bool Build(const std::string& root, const std::string& relativePath, bool flowView, int sliderValue);
  // The jobs of the page Build made, in page order.
  const std::vector<TThumbnailJob>& GetJobs() const { return mJobs; }
  // Shows job's picture (made) or the "(cannot be read)" placeholder in its cell, and
  // gives that cell's index; false for a job the page does not have.
  bool ShowThumbnail(size_t job, bool made, size_t* cell);
  // Jobs whose result is shown.
  size_t ThumbnailsShown() const { return mShown; }
  void Clear();

  // The private folder of the page's pictures; empty before Build.
  const std::string& GetFolder() const { return mFolder; }
  size_t CellCount() const { return mEntries.size(); }
  TThumbnailCell CellAt(size_t index) const;
  std::vector<TThumbnailCell> GetCells() const;

 private:
  struct TEntry {
    std::string name, field, picture, note;
    u32 width = 0, height = 0;  // as the header declares them
  };
  // A placeholder picture of the page's own, written the first time it is wanted.
  std::string Placeholder(char kind);

  std::string mFolder;
  bool mFlowView = false;
  int mSliderValue = 100;
  std::vector<TEntry> mEntries;
  std::vector<TThumbnailJob> mJobs;
  std::string mPlaceholders;  // the kinds written
  size_t mShown = 0;
};
