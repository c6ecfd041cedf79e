/*
 * Lists a folder's JPEG and PNG images as a page of thumbnail cells, makes and reads the small BMP
 * pictures those cells show, and checks a typed image name against the game's files. Build fills a
 * shared listing from the folder's names alone and gives each name an entry; headers and
 * thumbnails follow as results of the listing's jobs. ReadThumbnailHeader and MakeThumbnailPicture
 * work from a job without touching the page, and ShowHeaders, then ShowThumbnail, put their
 * results into the entries. mEntries and mEntryOfJob index each other and must change together.
 * The picture folder lasts as long as the listing or a job holds it.
 */
#include "imageselection.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "core/files/filemap.h"
#include "core/files/tfile.h"
#include "core/graphics/codecs/imageheader.h"
#include "core/graphics/codecs/thumbnailreader.h"
#include "pagecleaner.h"

namespace fs = std::filesystem;

namespace {

// Folds only the ASCII capitals of name, so t must be given in lower case. A name that is nothing
// but the extension, such as ".png", does not match: something has to stand before it.
bool EndsWithLower(std::string_view name, std::string_view t) {
  if (name.size() <= t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = name[name.size() - t.size() + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != t[i]) return false;
  }
  return true;
}

// The folder's "*.jpg" then "*.png" regular files, each kind in the order the system lists
// them, into the listing's block of names. The entry's type comes with its name; only a
// link (or a file system that gives no type) is asked about.
void ListImages(const std::string& folder, TPageListing* listing) {
  // PNG names gather in a block of their own, so that one walk of the folder still puts every JPEG
  // first.
  std::string pngs;
  std::vector<u32> pngEnds;
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened leaves the listing empty, and the page then has no cells.
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    const bool jpeg = EndsWithLower(name, ".jpg");
    if (!jpeg && !EndsWithLower(name, ".png")) continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // With flags 0 fstatat follows a link: a link to a regular file is listed, while a dangling
      // one fails here and is skipped.
      struct stat info;
      regular = fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
    }
    if (!regular) continue;
    if (jpeg) {
      listing->names += name;
      listing->ends.push_back(u32(listing->names.size()));
    } else {
      pngs += name;
      pngEnds.push_back(u32(pngs.size()));
    }
  }
  closedir(dir);
  // Taken before the PNG ends are appended, because Kind tells the two formats apart by this count
  // alone.
  listing->jpegs = listing->ends.size();
  const u32 jpegBytes = u32(listing->names.size());
  listing->names += pngs;
  // The PNG ends were counted from the start of their own block and are shifted past the JPEG
  // names: with "a.jpg" and "b.png", the PNG's end 5 becomes 10.
  for (const u32 end : pngEnds) listing->ends.push_back(jpegBytes + end);
}

// Fills node depth first, each child's subtree being complete before the child is moved in. The
// root's call has depth 0, so the call at depth 23 adds the last level, the 24th below the root.
void ReadChildren(const fs::path& folder, TFolderNode* node, int depth) {
  if (depth >= kMaxFolderDepth) return;
  std::error_code error;
  // A folder that cannot be opened simply has no children. An entry whose own check fails is only
  // skipped, since increment sets error anew before the loop tests it.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // is_directory follows links, so the link test has to come first; otherwise a link to a parent
    // folder would be walked again and again down to the depth limit.
    if (name.empty() || name[0] == '.' || it->is_symlink(error) || !it->is_directory(error)) continue;
    TFolderNode child{name, {}};
    ReadChildren(it->path(), &child, depth + 1);
    node->children.push_back(std::move(child));
  }
}

void PutLittleEndian(std::string& out, unsigned value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// The reader the name's extension asks for, and the format's name.
char ImageKindOf(const std::string& name) {
  // Whatever is neither PNG nor JPEG falls to '2'; ImageFieldProblem has by then refused every
  // extension but ".jp2" besides those two.
  return EndsWithLower(name, ".png") ? 'p' : EndsWithLower(name, ".jpg") ? 'j' : '2';
}

const char* ImageKindName(const std::string& name) {
  return EndsWithLower(name, ".png") ? "PNG" : EndsWithLower(name, ".jpg") ? "JPEG" : "JPEG 2000";
}

// The 14-byte file header and the 40-byte info header, with no colour table. ReadPictureOver
// accepts only files whose pixels start right here.
constexpr u32 kBmpHeaderBytes = 54;

// A 32-bit BMP (blue, green, red, alpha; the alpha kept) of a w x h image held in rows of
// side 4-byte pixels in that order.
bool WriteBmp(const std::string& path, const u8* pixels, u32 side, u32 w, u32 h) {
  // Four bytes a pixel keep each row a multiple of four bytes, as BMP demands, so no padding is
  // written.
  const unsigned rowBytes = w * 4;
  std::string file = "BM";
  // The whole file's size: a 16 x 16 placeholder gives 54 + 16 * 4 * 16 = 1078.
  PutLittleEndian(file, kBmpHeaderBytes + rowBytes * h, 4);
  PutLittleEndian(file, 0, 4);
  PutLittleEndian(file, kBmpHeaderBytes, 4);
  PutLittleEndian(file, 40, 4);
  PutLittleEndian(file, w, 4);
  // A positive height says that the rows are stored bottom up, which the loop below keeps to.
  PutLittleEndian(file, h, 4);
  PutLittleEndian(file, 1, 2);
  PutLittleEndian(file, 32, 2);
  PutLittleEndian(file, 0, 4);
  PutLittleEndian(file, rowBytes * h, 4);
  // Pixels per metre across and then down, about 72 to the inch.
  PutLittleEndian(file, 2835, 4);
  PutLittleEndian(file, 2835, 4);
  PutLittleEndian(file, 0, 4);  // colours used
  PutLittleEndian(file, 0, 4);  // important colours
  for (u32 y = h; y-- > 0;)  // bottom row first
    file.append(reinterpret_cast<const char*>(pixels + size_t(y) * size_t(side) * 4), rowBytes);
  std::ofstream out(path, std::ios::binary);
  if (!out.write(file.data(), std::streamsize(file.size()))) return false;
  // Closing flushes what the stream still buffers, so a full disk may show only now; the result is
  // tested after it.
  out.close();
  return bool(out);
}

// The system's words for why a file did not open ("Permission denied"), on any thread.
std::string OpenFailureText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Goes from the highest byte down: 2C 01 00 00 gives 300. The cast to u8 keeps bytes above 7F from
// being sign-extended into the rest of the value. The caller makes sure that at + count lies
// within bytes.
u32 LittleEndianAt(const std::string& bytes, size_t at, int count) {
  u32 value = 0;
  for (int i = count; i-- > 0;) value = value << 8 | u8(bytes[at + size_t(i)]);
  return value;
}

// The page's own pictures for an image without a thumbnail: a grey square with a dark
// cross ('u', cannot be read), with a dark frame ('l', too large), plain ('w', waiting).
bool WritePlaceholder(const std::string& path, char kind) {
  constexpr u32 kSide = 16;
  std::vector<u8> pixels(kSide * kSide * 4, 0xC0);
  // Opaque alpha, so that ReadPictureOver shows the grey itself whatever the page's background is;
  // dark changes the three colour bytes only and leaves this one.
  for (u32 i = 0; i < kSide * kSide; ++i) pixels[i * 4 + 3] = 0xFF;
  const auto dark = [&](u32 x, u32 y) { std::fill_n(pixels.begin() + (y * kSide + x) * 4, 3, u8(0x60)); };
  for (u32 i = 0; i < kSide; ++i) {
    // Row i darkens columns i and 15 - i, which draws both diagonals. Kind 'w' matches neither
    // test and stays plain.
    if (kind == 'u')
      for (u32 x : {i, kSide - 1 - i}) dark(x, i);
    if (kind == 'l')
      for (u32 edge : {0u, kSide - 1}) dark(edge, i), dark(i, edge);
  }
  return WriteBmp(path, pixels.data(), kSide, kSide, kSide);
}

}  // namespace

// Only the last dot counts: "fx\smoke.01.png" gives "fx/smoke.01".
std::string GetImageName(const std::string& fileField) {
  const size_t dot = fileField.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string name = fileField.substr(0, dot);
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

void MountGameRoot(const std::string& root) {
  std::string mount = root;
  // Trailing separators are dropped once they are all "/", though a root of "/" alone keeps its
  // one. An empty root mounts nothing.
  for (char& c : mount)
    if (c == '\\') c = '/';
  while (mount.size() > 1 && mount.back() == '/') mount.pop_back();
  if (!mount.empty()) MountFolder(TStr(mount.c_str()), TStr("."));
}

// The tests of the text come before anything is read, and the first that fails gives the message.
std::string ImageFieldProblem(const std::string& root, const std::string& fileField) {
  const std::string quoted = "\"" + fileField + "\"";
  if (fileField.empty()) return "Choose an image first: the File Name is empty.";
  if (!EndsWithLower(fileField, ".png") && !EndsWithLower(fileField, ".jpg") && !EndsWithLower(fileField, ".jp2"))
    return "The File Name " + quoted + " is not a JPEG, JPEG 2000 or PNG image (.jpg, .jp2, .png).";
  if (GetImageName(fileField).empty()) return "The File Name " + quoted + " names no image.";
  // A texture name is relative to the game folder and stays inside it.
  std::string separated = fileField;
  // Must come before the path is normalised: on this platform "\" is an ordinary character in a
  // path, so "..\a.png" would pass as one plain name.
  for (char& c : separated)
    if (c == '\\') c = '/';
  // Normalising moves any ".." that is left over to the front, so looking at the first part is
  // enough: "fx/../../a.png" becomes "../a.png", which is not inside and is reported as missing
  // without being looked up.
  const fs::path relative = fs::path(separated).lexically_normal();
  const bool inside = !relative.is_absolute() && !relative.empty() && *relative.begin() != "..";
  // The engine finds it as the script will: through its file map, packs included.
  u32 w = 0, h = 0;
  const char* damage = nullptr;
  const TImageHeader header = inside ? ReadImageHeader(relative.generic_string().c_str(), ImageKindOf(fileField), &w,
                                                       &h, &damage)
                                     : TImageHeader::kMissing;
  // Kept at once, because building the messages may change errno. Only the kUnreadable case uses
  // it.
  const int reason = errno;
  switch (header) {
    case TImageHeader::kRead: return "";
    case TImageHeader::kMissing: return "There is no image " + quoted + " in the game folder [" + root + "].";
    case TImageHeader::kUnreadable:
      return "The file " + quoted + " cannot be read: " + OpenFailureText(reason) + ".";
    case TImageHeader::kNotImage:
      return "The file " + quoted + " is not an image the engine reads: it is no " + ImageKindName(fileField) + " file.";
    case TImageHeader::kDamaged:
      return "The file " + quoted + " is damaged: " + (damage ? damage : "its header cannot be read") + ".";
  }
  return "";
}

// Goes through FlowExtent so that both views cut alike: slider 10 gives 15, 33 gives 49, and 200
// gives 300, which is kThumbnailPictureSide.
int ThumbnailSide(int sliderValue) { return int(FlowExtent(150, sliderValue)); }

i64 FlowExtent(u32 pixels, int sliderValue) {
  const float scale = float(sliderValue) / 100.0f;
  // A 64-bit result is needed, as the largest u32 at slider 200 comes to about 8.6 billion. A
  // float holds 24 significant bits, so very large extents are approximate.
  return i64(float(pixels) * scale);
}

TFolderNode ReadFolderTree(const std::string& folder) {
  // The root node is named by the whole path given, unlike the nodes below it, which carry a
  // single folder name.
  TFolderNode root{folder, {}};
  ReadChildren(folder, &root, 0);
  return root;
}

std::string ItemRelativePath(const std::vector<std::string>& labelsBelowRoot) {
  std::string path;
  for (const std::string& label : labelsBelowRoot) path += (path.empty() ? "" : "\\") + label;
  return path;
}

std::string ItemFolder(const std::string& root, const std::string& relativePath) {
  std::string folder = root;
  if (relativePath.empty()) return folder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  // Turns the page's separators into the disk's: root "/game" with "fx\fire" gives
  // "/game/fx/fire".
  for (char c : relativePath) folder += c == '\\' ? '/' : c;
  return folder;
}

// Runs on whichever thread drops the last reference, which may be a worker's.
TPageFolder::~TPageFolder() { LetPageFolderGo(mPath); }

TThumbnailResult ReadThumbnailHeader(size_t job, const TThumbnailJob& j) {
  TThumbnailResult result{job, TThumbnailResult::kHeader};
  TFile file;
  std::vector<u8> copy;
  // Cleared so that an open that fails without setting errno does not report an older error.
  errno = 0;
  if (j.header.IsEmpty()) {
    result.header = TImageHeader::kMissing;  // the engine finds no such name
  } else if (OpenFileSource(j.header, &file, &copy)) {
    result.header = ReadImageHeader(&file, j.kind, &result.width, &result.height);
  } else {
    // Read straight after the failed open, before another call can change it.
    result.error = errno;
    result.header = ImageOpenFailure(result.error);
  }
  return result;
}

// Must agree with ShowHeaders, which leaves exactly these images on the 'w' placeholder; a cell
// for which the two differed would wait for a picture that is never made.
bool GetsThumbnail(const TThumbnailResult& header) {
  return header.header == TImageHeader::kRead && header.width > 0 && header.height > 0 &&
         ThumbnailFitOf(header.width, header.height) == TThumbnailFit::kFits;
}

bool MakeThumbnailPicture(const TThumbnailJob& job, const std::function<bool()>& goOn) {
  TThumbnail thumbnail;
  if (!ReadImageThumbnail(job.image.c_str(), job.kind, kThumbnailPictureSide, &thumbnail, goOn)) return false;
  // The width is passed as the row length too, because the thumbnail's rows follow one another
  // without a gap.
  return WriteBmp(job.picture, thumbnail.pixels.data(), thumbnail.width, thumbnail.width, thumbnail.height);
}

// Undoes WriteBmp and blends on the way. The sizes in out may already be set when it returns
// false, so out counts only after true.
bool ReadPictureOver(const std::string& path, u32 background, TPictureOver* out) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char head[kBmpHeaderBytes];
    if (!in.read(head, sizeof head)) return false;
    bytes.assign(head, sizeof head);
    if (bytes.compare(0, 2, "BM") != 0 || LittleEndianAt(bytes, 10, 4) != kBmpHeaderBytes ||
        LittleEndianAt(bytes, 14, 4) != 40 || LittleEndianAt(bytes, 28, 2) != 32 || LittleEndianAt(bytes, 30, 4) != 0)
      return false;
    out->width = LittleEndianAt(bytes, 18, 4);
    out->height = LittleEndianAt(bytes, 22, 4);
    // Only pictures of the page's own, at most a thumbnail's side (a top-down height reads
    // as past it).
    if (out->width == 0 || out->height == 0 || out->width > kThumbnailPictureSide ||
        out->height > kThumbnailPictureSide)
      return false;
    // The size test above comes first and bounds this buffer to 300 * 300 * 4 = 360,000 bytes,
    // whatever the file claims.
    bytes.resize(size_t(out->width) * out->height * 4);
    if (!in.read(bytes.data(), std::streamsize(bytes.size()))) return false;
  }
  out->rgb.resize(size_t(out->width) * out->height * 3);
  const u32 back[3] = {(background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF};
  for (u32 y = 0; y < out->height; ++y) {
    // The file's first row is the picture's bottom one, so output row y comes from stored row
    // height - 1 - y.
    const u8* row = reinterpret_cast<const u8*>(bytes.data()) + size_t(out->height - 1 - y) * out->width * 4;
    u8* to = out->rgb.data() + size_t(y) * out->width * 3;
    for (u32 x = 0; x < out->width; ++x) {
      const u32 alpha = row[x * 4 + 3];
      // Adding 127 rounds the division by 255 to the nearest: stored 200 at alpha 128 over 100 is
      // (25600 + 12700 + 127) / 255 = 150. Alpha 255 gives the stored value and alpha 0 the
      // background exactly.
      for (int c = 0; c < 3; ++c)  // red, green, blue from the stored blue, green, red
        to[x * 3 + c] = u8((row[x * 4 + 2 - c] * alpha + back[c] * (255 - alpha) + 127) / 255);
    }
  }
  return true;
}

TThumbnailJob TPageListing::Job(size_t job) const {
  const std::string_view name = Name(job);
  TThumbnailJob made{job, folder + "/" + std::string(name), Kind(job), Picture(job), {}, held};
  // A name the engine does not know leaves the header source empty, which ReadThumbnailHeader
  // reports as kMissing.
  sources.Find(name, &made.header);
  return made;
}

bool TThumbnailPage::Build(const std::string& root, const std::string& relativePath, bool flowView, int sliderValue) {
  Clear();
  mFolder = MakePageFolder();
  if (mFolder.empty()) return false;
  mFlowView = flowView;
  mSliderValue = sliderValue;
  mFieldPrefix = relativePath.empty() ? "" : relativePath + "\\";
  auto listing = std::make_shared<TPageListing>();
  listing->folder = ItemFolder(root, relativePath);
  listing->pictures = mFolder;
  // From here the listing and each job made from it share the hold on the new folder; it goes when
  // the last of them does.
  listing->held = std::make_shared<const TPageFolder>(mFolder);
  ListImages(listing->folder, listing.get());
  // Where the engine finds the folder's names, taken from its name space in one walk
  // (this thread owns it); each image's bytes are read beside the window.
  std::string engineFolder = relativePath;
  for (char& c : engineFolder)
    if (c == '\\') c = '/';
  listing->sources = TFolderSources::Take(engineFolder, listing->folder);
  mEntries.resize(listing->Count());
  mEntryOfJob.resize(listing->Count());
  // At first entry and job numbers are the same. Later mEntries[mEntryOfJob[job]].job == job holds
  // for each job still on the page.
  for (size_t job = 0; job < mEntries.size(); ++job) mEntries[job].job = mEntryOfJob[job] = u32(job);
  mListing = std::move(listing);
  // Each entry starts with picture 'w', so the file has to be there before a cell is asked for.
  Placeholder('w');
  return true;
}

// Needs a built page and a job below JobCount. The entry is u32(-1) for a job whose cell has left
// the page.
TThumbnailJob TThumbnailPage::JobAt(size_t job) const {
  TThumbnailJob made = mListing->Job(job);
  made.entry = mEntryOfJob[job];
  return made;
}

// Works in two passes: the first marks entries under their old numbers, and the second, needed
// only when a JPEG goes, closes the gaps and renumbers.
TPageChanges TThumbnailPage::ShowHeaders(const std::vector<TThumbnailResult>& results) {
  TPageChanges changes;
  bool removing = false;
  for (const TThumbnailResult& result : results) {
    if (result.what != TThumbnailResult::kHeader || result.job >= mEntryOfJob.size()) continue;
    const u32 at = mEntryOfJob[result.job];
    // A job that left the page maps to u32(-1), which is past the end. An entry already sized is
    // passed over, so a repeated result is not counted twice.
    if (at >= mEntries.size() || mEntries[at].sized) continue;
    TEntry& entry = mEntries[at];
    entry.sized = true;
    ++mHeadersShown;
    if (result.header != TImageHeader::kRead || result.width == 0 || result.height == 0) {
      if (mListing->Kind(result.job) == 'j') {  // the engine cannot load it
        // Only marked here: erasing it now would shift the entries that later results and
        // changes.changed refer to.
        entry.gone = removing = true;
        continue;
      }
      Placeholder('u');
      entry.picture = 'u';
      entry.error = result.error;
      switch (result.header) {
        case TImageHeader::kRead: entry.note = kDamaged; break;  // of no size
        case TImageHeader::kMissing: entry.note = kMissing; break;
        case TImageHeader::kUnreadable: entry.note = kUnreadable; break;
        case TImageHeader::kNotImage: entry.note = kNotImage; break;
        case TImageHeader::kDamaged: entry.note = kDamaged; break;
      }
    } else {
      entry.width = result.width;
      entry.height = result.height;
      switch (ThumbnailFitOf(result.width, result.height)) {
        case TThumbnailFit::kFits: break;  // it waits for its thumbnail
        case TThumbnailFit::kPastImageBounds:
          Placeholder('l');
          entry.picture = 'l';
          entry.note = kPastImageBounds;
          break;
        case TThumbnailFit::kPastThumbnailCap:
          Placeholder('l');
          entry.picture = 'l';
          entry.note = kPastThumbnailCap;
          break;
      }
    }
    changes.changed.push_back(at);
  }
  if (!removing) return changes;
  constexpr u32 kNoEntry = u32(-1);
  std::vector<u32> renumbered(mEntries.size(), kNoEntry);
  size_t kept = 0;
  // With entry 1 of four gone, removed is {1}, the others become 0, 1 and 2, and a changed list of
  // {0, 2, 3} turns into {0, 1, 2}. As kept never passes i, no entry is overwritten before it has
  // been moved down.
  for (size_t i = 0; i < mEntries.size(); ++i) {
    if (mEntries[i].gone) {
      changes.removed.push_back(i);
      mEntryOfJob[mEntries[i].job] = kNoEntry;
      continue;
    }
    renumbered[i] = u32(kept);
    mEntryOfJob[mEntries[i].job] = u32(kept);
    if (kept != i) mEntries[kept] = mEntries[i];
    ++kept;
  }
  mEntries.resize(kept);
  // A gone entry was never put into changed, so no cell here becomes kNoEntry.
  for (size_t& cell : changes.changed) cell = renumbered[cell];
  return changes;
}

bool TThumbnailPage::ShowThumbnail(size_t job, bool made, size_t* cell) {
  // Also refuses a job whose JPEG left the page; cell is then not written.
  if (job >= mEntryOfJob.size() || mEntryOfJob[job] >= mEntries.size()) return false;
  TEntry& entry = mEntries[mEntryOfJob[job]];
  if (made) {
    entry.picture = 't';
  } else {
    Placeholder('u');
    entry.picture = 'u';
    entry.note = kDamaged;  // its header read, its pixels did not
  }
  ++mShown;
  *cell = mEntryOfJob[job];
  return true;
}

// The kind letter is part of the file's name, so an entry takes a kind only once Placeholder has
// been asked for it.
std::string TThumbnailPage::PictureOf(const TEntry& entry) const {
  return entry.picture == 't' ? mListing->Picture(entry.job)
                              : mFolder + "/placeholder-" + entry.picture + ".bmp";
}

TThumbnailCell TThumbnailPage::CellAt(size_t index) const {
  ++mCellsMade;
  const TEntry& e = mEntries[index];
  const std::string name(mListing->Name(e.job));
  int width = 0, height = 0;
  CellSize(index, &width, &height);
  TThumbnailCell cell{mFieldPrefix + name, PictureOf(e), "", width, height};
  if (mFlowView) return cell;
  // Until its header is read an image is captioned with its name alone.
  if (!e.sized) {
    cell.caption = name;
    return cell;
  }
  // Indexed by TNote, so the order must follow that enum. The text for kUnreadable stays open
  // until the reason and its ")" are added; a missing PNG reads "a.png (missing) [0,0]".
  static const char* const kNotes[] = {"", " (missing)", " (cannot be read: ", " (not an image)", " (damaged)",
                                       " (too large for a texture)", " (too large for a thumbnail)"};
  std::string note = kNotes[e.note];
  if (e.note == kUnreadable) note += OpenFailureText(e.error) + ")";
  cell.caption = name + note + " [" + std::to_string(e.width) + "," + std::to_string(e.height) + "]";
  return cell;
}

void TThumbnailPage::CellSize(size_t index, int* width, int* height) const {
  const TEntry& e = mEntries[index];
  if (!mFlowView) {
    *width = *height = ThumbnailSide(mSliderValue);
    return;
  }
  // An image of no size (one that cannot be read, or whose header is still to come) shows
  // its placeholder at half the list view's size in the flow view. A large image shows at most kMaxFlowSide a side,
  // its shape kept.
  i64 flowW = e.width ? FlowExtent(e.width, mSliderValue) : ThumbnailSide(mSliderValue) / 2;
  i64 flowH = e.height ? FlowExtent(e.height, mSliderValue) : ThumbnailSide(mSliderValue) / 2;
  // 3000 x 1500 at slider 100 becomes 600 x 300. Multiplying before dividing keeps the shape, and
  // the lower bound of 1 saves a 6000 x 2 image from a height of 0.
  if (const i64 larger = std::max(flowW, flowH); larger > kMaxFlowSide) {
    flowW = std::max<i64>(1, flowW * kMaxFlowSide / larger);
    flowH = std::max<i64>(1, flowH * kMaxFlowSide / larger);
  }
  *width = int(flowW);
  *height = int(flowH);
}

// The view points into the listing's block of names and ends with the listing, so it must not be
// kept past Clear or another Build.
std::string_view TThumbnailPage::BareCaption(size_t index) const {
  return mFlowView || mEntries[index].sized ? std::string_view() : mListing->Name(mEntries[index].job);
}

// Each cell goes through CellAt and so counts in CellsMade, and the cost grows with the whole
// page.
std::vector<TThumbnailCell> TThumbnailPage::GetCells() const {
  std::vector<TThumbnailCell> cells;
  cells.reserve(mEntries.size());
  for (size_t i = 0; i < mEntries.size(); ++i) cells.push_back(CellAt(i));
  return cells;
}

std::string TThumbnailPage::Placeholder(char kind) {
  const std::string path = mFolder + "/placeholder-" + kind + ".bmp";
  // A kind is noted only once its file was written, so a failed write is tried again at the next
  // call.
  if (mPlaceholders.find(kind) == std::string::npos && WritePlaceholder(path, kind)) mPlaceholders += kind;
  return path;
}

void TThumbnailPage::Clear() {
  // A page of 100,000 images holds as many entries: they are let go beside the window,
  // and the folder with the listing, or with the last job a worker still holds.
  if (mListing || !mEntries.empty())
    CleanBesideTheWindow([listing = std::move(mListing), entries = std::move(mEntries),
                          jobs = std::move(mEntryOfJob)] {});
  // The moved-from vectors are cleared explicitly, since a move promises no particular content.
  // Clearing mFolder only forgets the path; TPageFolder has the folder removed.
  mListing.reset();
  mFolder.clear();
  mEntries.clear();
  mEntryOfJob.clear();
  mPlaceholders.clear();
  mShown = 0;
  mHeadersShown = 0;
  mCellsMade = 0;
}
