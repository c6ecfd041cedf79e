// The image selector's model: the folder tree under the game folder, the thumbnail
// page of one folder (its cells, with their pictures in a private temporary folder
// that is removed again), and the texture name of a chosen file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/qotypes.h"
#include "core/files/filesource.h"
#include "core/graphics/codecs/imageheader.h"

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

// A page's private folder of pictures (prefix "TMP_" in the system's temporary folder),
// removed with everything in it, beside the window (see pagecleaner.h), when its last
// holder lets it go: the page, or a worker still making a thumbnail into it after the
// page was left.
class TPageFolder {
 public:
  explicit TPageFolder(std::string path) : mPath(std::move(path)) {}
  ~TPageFolder();
  TPageFolder(const TPageFolder&) = delete;
  TPageFolder& operator=(const TPageFolder&) = delete;
  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;
};

// One image of a page whose header is still to be read, and its thumbnail made, beside
// the window's thread.
struct TThumbnailJob {
  size_t entry = 0;     // its entry on the page
  std::string image;    // the image file's real path, read for its thumbnail
  char kind = 'p';      // 'j' JPEG, 'p' PNG
  std::string picture;  // where its thumbnail is written, as a BMP
  TFileSource header;   // where the engine finds its bytes, as a script would: read for its size
  std::shared_ptr<const TPageFolder> folder;  // the picture's folder, kept while the job is
};

// What a page's worker made of one job: its header read, or its thumbnail made.
struct TThumbnailResult {
  enum TWhat { kHeader, kPicture };
  size_t job = 0;
  TWhat what = kHeader;
  TImageHeader header = TImageHeader::kMissing;
  u32 width = 0, height = 0;  // as the header declares them
  int error = 0;              // kUnreadable: why the file could not be opened (errno)
  bool made = false;          // the thumbnail's picture was written
};

// The job's header, read from its source (any thread: nothing of the engine's name space
// is used).
TThumbnailResult ReadThumbnailHeader(size_t job, const TThumbnailJob& j);
// Whether a header read gives its image a thumbnail: a size, within the thumbnail cap.
bool GetsThumbnail(const TThumbnailResult& header);

// What a batch of headers did to a page's cells.
struct TPageChanges {
  std::vector<size_t> removed;  // left out (a JPEG the engine cannot load), numbered as before, ascending
  std::vector<size_t> changed;  // captioned and sized from their headers, numbered as after
};

// The largest side of a thumbnail picture: the list view's largest square; and of an
// image in the flow view.
constexpr unsigned kThumbnailPictureSide = 300;
constexpr int kMaxFlowSide = 600;

// Reads the job's image scaled down while it is read and writes its thumbnail picture;
// false when the image cannot be read or the picture cannot be written, or when goOn,
// asked before each row, says to give it up. Any thread.
bool MakeThumbnailPicture(const TThumbnailJob& job, const std::function<bool()>& goOn = {});

// A page's picture (a thumbnail or a placeholder, a 32-bit BMP of its own) drawn over
// the page's background (0xRRGGBB), as the image would show on the page: where the image
// is transparent the page shows, whatever colour the pixel stores. False for a file that
// is not such a picture.
struct TPictureOver {
  u32 width = 0, height = 0;
  std::vector<u8> rgb;  // rows top down: red, green, blue
};
bool ReadPictureOver(const std::string& path, u32 background, TPictureOver* out);

// One thumbnail page. Build makes a private folder for its pictures; Clear and the
// destructor let it go (see TPageFolder).
class TThumbnailPage {
 public:
  TThumbnailPage() = default;
  ~TThumbnailPage() { Clear(); }
  TThumbnailPage(const TThumbnailPage&) = delete;
  TThumbnailPage& operator=(const TThumbnailPage&) = delete;

  // The page of folder relativePath under root: every "*.jpg" first, then every "*.png",
  // placed from the folder's names alone, each waiting for its header and thumbnail with
  // its name as caption and a job. Each image's bytes are found through the engine under
  // relativePath + "/" + name (so the root must be mounted), and nothing of them is read
  // here: one the engine does not find is a PNG placeholder captioned "(missing)",
  // 0 x 0 (a JPEG is left out). False when the page's folder cannot
  // be made.
  bool Build(const std::string& root, const std::string& relativePath, bool flowView, int sliderValue);
  // The jobs of the page Build made, in page order.
  const std::vector<TThumbnailJob>& GetJobs() const { return mJobs; }
  // Headers read: each cell is captioned with the size its header gives; one past the
  // image bounds or the thumbnail cap shows a placeholder captioned with why; a PNG whose
  // header cannot be read a placeholder captioned with why, 0 x 0 ("(missing)",
  // "(cannot be read: REASON)", "(not an image)", "(damaged)"), and a JPEG leaves the page. Thumbnail results are passed over.
  TPageChanges ShowHeaders(const std::vector<TThumbnailResult>& results);
  // Shows job's picture (made) or the "(damaged)" placeholder in its cell, and
  // gives that cell's index; false for a job the page does not have.
  bool ShowThumbnail(size_t job, bool made, size_t* cell);
  // Headers shown.
  size_t HeadersShown() const { return mHeadersShown; }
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
    bool sized = false;         // its header was read, or cannot be
    bool gone = false;          // left out of the page
  };
  // A placeholder picture of the page's own, written the first time it is wanted.
  std::string Placeholder(char kind);

  std::string mFolder;
  std::shared_ptr<const TPageFolder> mFolderHeld;
  bool mFlowView = false;
  int mSliderValue = 100;
  std::vector<TEntry> mEntries;
  std::vector<TThumbnailJob> mJobs;
  std::string mPlaceholders;  // the kinds written
  size_t mShown = 0;
  size_t mHeadersShown = 0;
};
