// The image selector's model: the folder tree under the game folder, the thumbnail
// page of one folder (written as HTML with its converted images into a private
// temporary folder that is removed again), and the texture name of a chosen file.
#pragma once

#include <string>
#include <vector>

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
// (150 x scale, cut toward zero) and one flow-view image extent.
int ThumbnailSide(int sliderValue);
int FlowExtent(int pixels, int sliderValue);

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

std::string HtmlEscape(const std::string& text);
// Percent-encodes every byte but ASCII letters, digits and "-._~/\"; UrlDecode undoes it.
std::string UrlEncode(const std::string& text);
std::string UrlDecode(const std::string& text);

// One thumbnail page. Build writes it with its converted JPEG images into a private
// folder (prefix "TMP_" in the system's temporary folder); Clear and the destructor
// remove that folder and everything in it.
class TThumbnailPage {
 public:
  TThumbnailPage() = default;
  ~TThumbnailPage() { Clear(); }
  TThumbnailPage(const TThumbnailPage&) = delete;
  TThumbnailPage& operator=(const TThumbnailPage&) = delete;

  // The page of folder relativePath under root: every "*.jpg" first (decoded through
  // the engine under relativePath + "/" + name, so the root must be mounted; a JPEG the
  // engine cannot read is left out), then every "*.png" (read for its size; one that
  // cannot be shows a placeholder image of the page's own, captioned with its name and
  // "(cannot be read)", 0 x 0). False when the page file cannot be written.
  bool Build(const std::string& root, const std::string& relativePath, bool flowView, int sliderValue);
  void Clear();

  const std::string& GetPagePath() const { return mPagePath; }
  // The page's entry lines, in order.
  const std::vector<std::string>& GetEntries() const { return mEntries; }

 private:
  std::string mFolder;
  std::string mPagePath;
  std::vector<std::string> mEntries;
};

// The width and height of a PNG file from its header; false when it is not one.
bool ReadPngSize(const std::string& path, int* width, int* height);
// Decodes an engine-named JPEG and writes it as a 24-bit BMP file; false when the
// engine cannot read it or the file cannot be written.
bool ConvertJpegToBmp(const std::string& engineName, const std::string& bmpPath, int* width, int* height);
