// The image selector's model: the folder tree under the game folder, the thumbnail
// page of one folder (its cells, with their pictures in a private temporary folder
// that is removed again), and the texture name of a chosen file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

// Mounts the game folder root with no prefix, as the selector does when it opens: images
// added since the game was chosen are found by their names ("\\" taken as "/"). Like every
// mount made again, it reads anew what changed (see MountFolder).
void MountGameRoot(const std::string& root);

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

// A page's private folder of pictures (MakePageFolder: kPageFolderPrefix in the system's
// temporary folder), removed with everything in it, beside the window (see pagecleaner.h),
// when its last holder lets it go: the page, or a worker still making a thumbnail into it
// after the page was left.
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
  TFileSource header;   // where the engine finds its bytes, as a script would: none when it finds none
  std::shared_ptr<const TPageFolder> folder;  // the picture's folder, kept while the job is
};

// What a page's worker needs of it, made once as the page is placed and then shared, never
// copied: the folder's image names (JPEGs first, then PNGs, each in the folder's order) in
// one block, and where the engine finds each. Its jobs are made from it one at a time.
struct TPageListing {
  std::string folder;    // the images' real folder
  std::string pictures;  // the page's picture folder
  std::string names;     // every image's name, one after another
  std::vector<u32> ends;  // where each job's name ends in names
  size_t jpegs = 0;       // the first jpegs jobs are JPEGs
  TFolderSources sources;
  std::shared_ptr<const TPageFolder> held;  // the picture folder, kept while the listing is

  size_t Count() const { return ends.size(); }
  std::string_view Name(size_t job) const {
    const u32 begin = job ? ends[job - 1] : 0;
    return std::string_view(names).substr(begin, ends[job] - begin);
  }
  char Kind(size_t job) const { return job < jpegs ? 'j' : 'p'; }
  std::string Picture(size_t job) const { return pictures + "/image" + std::to_string(job + 1) + ".bmp"; }
  // The job (its entry: its place as the page was placed), on any thread.
  TThumbnailJob Job(size_t job) const;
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
// destructor let it go (see TPageFolder). A page keeps a compact record per image and
// makes a cell only when one is asked for: a folder of 100,000 names is placed in one
// pass over them.
class TThumbnailPage {
 public:
  TThumbnailPage() = default;
  ~TThumbnailPage() { Clear(); }
  TThumbnailPage(const TThumbnailPage&) = delete;
  TThumbnailPage& operator=(const TThumbnailPage&) = delete;

  // The page of folder relativePath under root: every "*.jpg" first, then every "*.png",
  // placed from the folder's names alone, each waiting for its header and thumbnail with
  // its name as caption and a job. Where the engine finds each image's bytes (under
  // relativePath + "/" + name, so the root must be mounted) is taken in one walk of that
  // folder of its name space, and nothing of the images is read here: one the engine
  // does not find reads as "(missing)" when its header comes (a JPEG leaves the page).
  // False when the page's folder cannot be made.
  bool Build(const std::string& root, const std::string& relativePath, bool flowView, int sliderValue);
  // The page's jobs, shared with its worker; none before Build.
  std::shared_ptr<const TPageListing> GetListing() const { return mListing; }
  size_t JobCount() const { return mListing ? mListing->Count() : 0; }
  // A job of the page, its entry where the page shows it now.
  TThumbnailJob JobAt(size_t job) const;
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
  // What the view lays a cell out by, without making it: its picture's size, and its
  // caption while it is the bare name (before its header is read); else empty.
  void CellSize(size_t index, int* width, int* height) const;
  std::string_view BareCaption(size_t index) const;
  bool HasFlowView() const { return mFlowView; }
  // Cells made since the page was built (each CellAt).
  size_t CellsMade() const { return mCellsMade; }

 private:
  // Why a cell shows no thumbnail, after its name.
  enum TNote : u8 { kNoNote, kMissing, kUnreadable, kNotImage, kDamaged, kPastImageBounds, kPastThumbnailCap };
  struct TEntry {
    u32 job = 0;
    u32 width = 0, height = 0;  // as the header declares them
    int error = 0;              // kUnreadable: errno
    char picture = 'w';         // a placeholder's kind, or 't': its thumbnail
    TNote note = kNoNote;
    bool sized = false;         // its header was read, or cannot be
    bool gone = false;          // left out of the page
  };
  // A placeholder picture of the page's own, written the first time it is wanted.
  std::string Placeholder(char kind);
  std::string PictureOf(const TEntry& entry) const;

  std::string mFolder;
  std::string mFieldPrefix;  // the folder's part of each File Name
  std::shared_ptr<const TPageListing> mListing;
  bool mFlowView = false;
  int mSliderValue = 100;
  std::vector<TEntry> mEntries;
  std::vector<u32> mEntryOfJob;  // kNoEntry once its cell left the page
  std::string mPlaceholders;     // the kinds written
  size_t mShown = 0;
  size_t mHeadersShown = 0;
  mutable size_t mCellsMade = 0;
};
