/*
 * Supplies codec tests with input and a place to keep it: images computed from formulas, encoders
 * that turn them into PNG, JPEG or JPEG 2000 bytes in memory, and a fixture that writes such bytes
 * to a temporary folder and enters them in gFileMap by name. Psnr then compares a reader's pixels
 * with the source image. Source images are tightly packed RGBA. A derived fixture must run SetUp
 * here before adding files, because it creates the folders.
 */
#include "graphicstestutil.h"

#include "imageshapes.h"

#include <ftw.h>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "core/base/log.h"
#include "core/files/asset.h"
#include "core/files/filemap.h"
#include "testfolder.h"

// Channels wrap modulo 256: red at x = 37 is 259, stored as 3, and alpha falls to 0 at x = 255,
// then restarts at 255.
TTestImage TTestImage::Pattern(u32 w, u32 h) {
  TTestImage image(w, h);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      u8* p = image.At(x, y);
      p[0] = (u8)(x * 7);
      p[1] = (u8)(y * 11);
      p[2] = (u8)(x + y);
      p[3] = (u8)(255 - x);
    }
  return image;
}

TTestImage TTestImage::Texture(u32 w, u32 h) {
  TTestImage image(w, h);
  // The fixed seed gives the same noise on every run, so quality thresholds stay repeatable.
  u32 seed = 2024;
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      u8* p = image.At(x, y);
      seed = seed * 1664525u + 1013904223u;
      // The top three bits give 0 to 7, so noise runs from -4 to 3.
      const int noise = int(seed >> 29) - 4;
      const double shade = std::sin(x * 0.013) * std::cos(y * 0.011);
      const double detail = std::sin((x + 2 * y) * 0.4) * std::sin(x * 0.7);
      const int v[4] = {int(128 + 90 * shade + 20 * detail) + noise, int((x + y) * 255.0 / (w + h)) + noise,
                        int(128 + 60 * std::sin((x + 2.0 * y) * 0.021) + 30 * detail) + noise,
                        int(200 + 50 * std::cos(x * 0.009 + y * 0.004)) + noise};
      // Green needs this clamp: near the top left it is little more than noise, and -4 cast
      // directly would become 252.
      for (int c = 0; c < 4; ++c) p[c] = u8(v[c] < 0 ? 0 : v[c] > 255 ? 255 : v[c]);
    }
  return image;
}

// Expects decoded pixels as BGRA, with side counted in pixels, not bytes. Identical images give
// 999 in place of infinity, so tests can check for lossless decoding by equality; an error of 1 in
// every compared channel gives about 48.1.
double Psnr(const TTestImage& image, const u8* pixels, i32 side, bool withAlpha) {
  double squares = 0;
  for (u32 y = 0; y < image.height; ++y)
    for (u32 x = 0; x < image.width; ++x) {
      const u8* want = &image.rgba[((size_t)y * image.width + x) * 4];
      const u8* got = pixels + ((size_t)y * side + x) * 4;
      const int d[4] = {got[2] - want[0], got[1] - want[1], got[0] - want[2], withAlpha ? got[3] - want[3] : 0};
      for (int c = 0; c < 4; ++c) squares += double(d[c]) * d[c];
    }
  const double mse = squares / (double(image.width) * image.height * (withAlpha ? 4 : 3));
  return mse == 0 ? 999 : 10 * std::log10(255.0 * 255.0 / mse);
}

TTestImage TTestImage::Solid(u32 w, u32 h, u8 r, u8 g, u8 b, u8 a) {
  TTestImage image(w, h);
  for (size_t i = 0; i < (size_t)w * h; ++i) {
    image.rgba[i * 4] = r;
    image.rgba[i * 4 + 1] = g;
    image.rgba[i * 4 + 2] = b;
    image.rgba[i * 4 + 3] = a;
  }
  return image;
}

// libpng may deliver the file in many pieces, so each is appended to the string given to
// png_set_write_fn.
static void AppendPng(png_structp png, png_bytep data, size_t n) {
  ((std::string*)png_get_io_ptr(png))->append((const char*)data, n);
}

std::string EncodePng(const TTestImage& image, int colorType, int bitDepth) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a fatal error by jumping back here with a non-zero result; the test then fails
  // and the caller gets an empty string.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "png encoder failed";
    return std::string();
  }
  png_set_write_fn(png, &out, AppendPng, nullptr);
  png_set_IHDR(png, info, image.width, image.height, bitDepth, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  std::vector<u8> trans;
  std::map<u32, u8> index;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
      u32 key = image.rgba[i] | (image.rgba[i + 1] << 8) | (image.rgba[i + 2] << 16) | ((u32)image.rgba[i + 3] << 24);
      // Entries are numbered by first appearance, and alpha is part of the key, so one colour with
      // two alphas takes two entries. Colours found after 256 entries are left out and drawn with
      // index 0 below.
      if (index.count(key) || index.size() == 256) continue;
      index[key] = (u8)palette.size();
      palette.push_back(png_color{image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]});
      trans.push_back(image.rgba[i + 3]);
    }
    png_set_PLTE(png, info, palette.data(), (int)palette.size());
    bool anyAlpha = false;
    for (u8 a : trans) anyAlpha |= a < 255;
    // Written only if some entry is not opaque, so an opaque image yields a palette PNG without
    // transparency data.
    if (anyAlpha) png_set_tRNS(png, info, trans.data(), (int)trans.size(), nullptr);
  }
  png_write_info(png, info);
  int channels = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3
                 : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  int sampleBytes = bitDepth == 16 ? 2 : 1;
  for (u32 y = 0; y < image.height; ++y) {
    // Zeroed because depths below 8 OR their bits into shared bytes.
    std::vector<u8> row((size_t)image.width * channels * sampleBytes + 8, 0);
    for (u32 x = 0; x < image.width; ++x) {
      const u8* p = &image.rgba[((size_t)y * image.width + x) * 4];
      u8 samples[4];
      int n = 0;
      if (colorType == PNG_COLOR_TYPE_PALETTE) {
        u32 key = p[0] | (p[1] << 8) | (p[2] << 16) | ((u32)p[3] << 24);
        u8 i = index.count(key) ? index[key] : 0;
        // Pack indices of small depths high bit first.
        int perByte = 8 / bitDepth;
        // With 2-bit indices, x = 5 lands in byte 1 with shift 8 - 2 * 2 = 4.
        int shift = 8 - bitDepth * (int)(x % perByte + 1);
        row[x / perByte] |= (u8)(i << shift);
        continue;
      }
      if (colorType & PNG_COLOR_MASK_COLOR) {
        samples[n++] = p[0];
        samples[n++] = p[1];
        samples[n++] = p[2];
      } else {
        // Grey is the red channel alone, not a weighted mix.
        samples[n++] = p[0];
      }
      if (colorType & PNG_COLOR_MASK_ALPHA) samples[n++] = p[3];
      for (int c = 0; c < n; ++c) {
        if (bitDepth == 16) {
          // Repeating the byte scales 0..255 exactly onto 0..65535 (0x80 becomes 0x8080) and makes
          // byte order irrelevant.
          row[(x * channels + c) * 2] = samples[c];
          row[(x * channels + c) * 2 + 1] = samples[c];
        } else if (bitDepth == 8) {
          row[x * channels + c] = samples[c];
        } else {
          int perByte = 8 / bitDepth;
          int shift = 8 - bitDepth * (int)(x % perByte + 1);
          // Keeps the sample's high bits: at depth 4, 0xB7 is stored as 0xB.
          row[x / perByte] |= (u8)((samples[c] >> (8 - bitDepth)) << shift);
        }
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Alpha is dropped, and grey takes red alone, as in EncodePng.
std::string EncodeJpeg(const TTestImage& image, int quality, bool grey, bool progressive) {
  const int components = grey ? 1 : 3;
  std::vector<u8> packed((size_t)image.width * image.height * components);
  for (size_t i = 0; i < (size_t)image.width * image.height; ++i)
    for (int c = 0; c < components; ++c) packed[i * components + c] = image.rgba[i * 4 + c];
  return CompressJpeg(packed.data(), image.width, image.height, components, grey ? JCS_GRAYSCALE : JCS_RGB,
                      quality, progressive);
}

std::string EncodeJpeg2000(const TTestImage& image, int components, bool jp2) {
  std::string bytes = EncodeJpeg2000Pixels(image.rgba.data(), image.width, image.height, components, {.jp2 = jp2});
  EXPECT_FALSE(bytes.empty()) << "jpeg-2000 encoder failed";
  return bytes;
}

std::string LittleEndian16(u16 v) { return std::string{(char)(v & 0xff), (char)(v >> 8)}; }
std::string Float32(f32 v) {
  u32 u;
  // Copies the bit pattern instead of converting the value: 1.0f gives 0x3F800000, not 1.
  memcpy(&u, &v, 4);
  return LittleEndian32(u);
}

// A non-zero result stops nftw, so the first failed removal ends the walk.
static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void TGraphicsTest::SetUp() {
  mRoot = MakeTestFolder().string();
  for (const char* dir : {"user", "assets", "log"}) mkdir(Path(dir).c_str(), 0777);
  gUserDataDir = Path("user").c_str();
  // These maps are global, so entries left by an earlier test would otherwise still be found.
  ClearFileMap();
  gHiddenFiles.clear();
  SetLogFile(Path("log").c_str());
}

void TGraphicsTest::TearDown() {
  SetLogFile(nullptr);
  SetAssetManager(nullptr);
  ClearFileMap();
  gUserDataDir = TStr();
  // FTW_DEPTH visits a folder's contents first, since remove needs it empty; FTW_PHYS keeps the
  // walk from following symbolic links out of the tree.
  if (!mRoot.empty()) nftw(mRoot.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// The disk name is flattened to avoid subfolders, while the key keeps its separators:
// "Art/Wood.png" is stored as assets/Art_Wood.png under the key "art/wood.png". Adding a name
// again replaces its bytes.
void TGraphicsTest::AddFile(const std::string& name, const std::string& bytes) {
  std::string flat = name;
  for (char& c : flat)
    if (c == '/' || c == '\\') c = '_';
  std::string path = Path("assets/" + flat);
  // The temporary stream closes at the end of this statement, so the bytes are written before the
  // name is registered.
  std::ofstream(path, std::ios::binary) << bytes;
  TStr key(name.c_str());
  key.ToLower();
  gFileMap[key] = TStr(path.c_str());
}

// Only the map entry goes; the disk file stays until TearDown.
void TGraphicsTest::RemoveFile(const std::string& name) {
  TStr key(name.c_str());
  key.ToLower();
  gFileMap.erase(key);
}

// A file that can't be opened reads as an empty string.
std::string TGraphicsTest::ReadFile(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns the whole log, so a test interested in one step notes the length beforehand and searches
// from there.
std::string TGraphicsTest::LogText() const { return ReadFile(Path("log/logfile.txt")); }

bool PathExistsForTest(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
