// Texture decoding through the engine (file API, glue, square power-of-two buffer)
// against the bare libraries decoding the same 1024 x 1024 files from memory into a
// plain buffer of the same layout. Then genuine files of each format at 4 and 64 Mpixel,
// made here by the libraries' own encoders, beside files shaped to cost a reader more
// than their size: none may take more than twice the time or the peak memory of a
// genuine file of its format and declared pixels. The peak memory of one decode is
// measured in a child process of its own ("peak_MB", above a child that decodes nothing).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

#include "core/files/diskfiledata.h"
#include "core/files/filemap.h"
#include "core/files/memoryfile.h"
#include "core/graphics/codecs/imageheader.h"
#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/codecs/jpegcodec.h"
#include "core/graphics/codecs/pngcodec.h"
#include "core/graphics/codecs/textureimage.h"
#include "imageshapes.h"
#include "peakgrowth.h"

namespace {

const u32 kSide = 1024;

void AppendBytes(png_structp png, png_bytep data, size_t n) {
  ((std::string*)png_get_io_ptr(png))->append((const char*)data, n);
}

// A smooth picture with some noise, so neither format compresses it to nothing.
std::vector<u8> MakePicture(u32 side = kSide) {
  std::vector<u8> rgba((size_t)side * side * 4);
  u32 seed = 12345;
  for (u32 y = 0; y < side; ++y)
    for (u32 x = 0; x < side; ++x) {
      seed = seed * 1664525u + 1013904223u;
      u8* p = &rgba[((size_t)y * side + x) * 4];
      p[0] = (u8)(x / 4 + (seed >> 29));
      p[1] = (u8)(y / 4 + (seed >> 30));
      p[2] = (u8)((x + y) / 8);
      p[3] = (u8)(255 - x / 8);
    }
  return rgba;
}

std::string EncodePng(const std::vector<u8>& rgba, u32 side = kSide) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) abort();
  png_set_write_fn(png, &out, AppendBytes, nullptr);
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (u32 y = 0; y < side; ++y) png_write_row(png, (png_bytep)&rgba[(size_t)y * side * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string EncodeJpeg(const std::vector<u8>& rgba, u32 side = kSide, bool progressive = false) {
  return CompressJpeg(rgba.data(), side, side, 4, JCS_EXT_RGBX, 85, progressive);
}

struct TBenchImages {
  std::string mFolder;
  std::string mPng, mJpeg;

  TBenchImages() {
    char pattern[] = "/tmp/qo-bench-codecs-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    mFolder = pattern;
    std::vector<u8> picture = MakePicture();
    mPng = EncodePng(picture);
    mJpeg = EncodeJpeg(picture);
    Write("bench.png", mPng);
    Write("bench.jpg", mJpeg);
    MountFolder(mFolder.c_str(), ".");
  }
  ~TBenchImages() {
    remove((mFolder + "/bench.png").c_str());
    remove((mFolder + "/bench.jpg").c_str());
    remove(mFolder.c_str());
  }
  void Write(const char* name, const std::string& bytes) {
    FILE* f = fopen((mFolder + "/" + name).c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
    fclose(f);
  }
};

TBenchImages& Images() {
  static TBenchImages images;
  return images;
}

void BM_EnginePng(benchmark::State& state) {
  Images();
  for (auto _ : state) {
    u8* pixels = nullptr;
    u32 w, h;
    i32 side;
    bool alpha;
    if (!ReadPngImage("bench.png", &pixels, &w, &h, &side, nullptr, &alpha)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels);
    FreePngImage(pixels);
  }
  state.SetBytesProcessed((i64)state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_EnginePng)->Unit(benchmark::kMillisecond);

struct TMemoryReader {
  const std::string* bytes;
  size_t pos;
};

void ReadMemory(png_structp png, png_bytep data, size_t n) {
  TMemoryReader* r = (TMemoryReader*)png_get_io_ptr(png);
  if (r->pos + n > r->bytes->size()) png_error(png, "short");
  memcpy(data, r->bytes->data() + r->pos, n);
  r->pos += n;
}

void BM_BareLibpng(benchmark::State& state) {
  const std::string& file = Images().mPng;
  for (auto _ : state) {
    TMemoryReader reader{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    u8* pixels = (u8*)malloc((size_t)kSide * kSide * 4);
    std::vector<png_bytep> rows(kSide);
    if (setjmp(png_jmpbuf(png))) abort();
    png_set_read_fn(png, &reader, ReadMemory);
    png_read_info(png, info);
    png_set_bgr(png);
    png_read_update_info(png, info);
    for (u32 y = 0; y < kSide; ++y) rows[y] = pixels + (size_t)y * kSide * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels);
    free(pixels);
  }
  state.SetBytesProcessed((i64)state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_BareLibpng)->Unit(benchmark::kMillisecond);

void BM_EngineJpeg(benchmark::State& state) {
  Images();
  for (auto _ : state) {
    u8* pixels = nullptr;
    u32 w, h;
    i32 side;
    if (!ReadJpegImage("bench.jpg", &pixels, &w, &h, &side)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels);
    FreeJpegImage(pixels);
  }
  state.SetBytesProcessed((i64)state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_EngineJpeg)->Unit(benchmark::kMillisecond);

void BM_BareLibjpeg(benchmark::State& state) {
  const std::string& file = Images().mJpeg;
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, (const unsigned char*)file.data(), (unsigned long)file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    u8* pixels = (u8*)malloc((size_t)kSide * kSide * 4);
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = pixels + (size_t)cinfo.output_scanline * kSide * 4;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels);
    free(pixels);
  }
  state.SetBytesProcessed((i64)state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_BareLibjpeg)->Unit(benchmark::kMillisecond);

// A file of a costly shape, or a genuine peer, and what reading it came to.
constexpr int kShapeCount = 30;
struct TShape {
  const char* mWhat;
  const char* mName;  // its name in the engine's name space; the extension picks the reader
  std::string mBytes;
};

// Genuine files of each format at a side: what the engine's readers are for.
void AddGenuine(std::vector<TShape>* shapes, u32 side) {
  const std::vector<u8> picture = MakePicture(side);
  const std::string px = std::to_string(side) + "x" + std::to_string(side);
  const std::string n = std::to_string(side);
  static std::deque<std::string> texts;  // labels and names live as long as the shapes
  auto add = [&](const std::string& what, const std::string& name, std::string bytes) {
    texts.push_back(what);
    const char* w = texts.back().c_str();
    texts.push_back(name);
    shapes->push_back({w, texts.back().c_str(), std::move(bytes)});
  };
  add("genuine png " + px, "png" + n + ".png", EncodePng(picture, side));
  add("genuine jpeg " + px + " baseline", "base" + n + ".jpg", EncodeJpeg(picture, side));
  add("genuine jpeg " + px + " progressive", "prog" + n + ".jpg", EncodeJpeg(picture, side, true));
  add("genuine j2k " + px + " 40:1", "r40_" + n + ".j2k",
      EncodeJpeg2000Pixels(picture.data(), side, side, 3, {.ratio = 40, .irreversible = true}));
  add("genuine j2k " + px + " 100:1", "r100_" + n + ".j2k",
      EncodeJpeg2000Pixels(picture.data(), side, side, 3, {.ratio = 100, .irreversible = true}));
  add("genuine j2k " + px + " tiles of 64, 40:1", "t64_" + n + ".j2k",
      EncodeJpeg2000Pixels(picture.data(), side, side, 3, {.tileSide = 64, .ratio = 40, .irreversible = true}));
  add("genuine j2k " + px + " code-blocks of 32, 40:1", "cb32_" + n + ".j2k",
      EncodeJpeg2000Pixels(picture.data(), side, side, 3, {.ratio = 40, .irreversible = true, .codeBlockSide = 32}));
}

std::vector<TShape> MakeShapes() {
  std::vector<TShape> shapes;
  AddGenuine(&shapes, 2048);
  AddGenuine(&shapes, 8192);
  // The picture's JPEG cut to 647 bytes, its frame header claiming 8192 x 8192.
  std::string tiny = Images().mJpeg.substr(0, 647);
  const size_t sof = tiny.find("\xFF\xC0");
  if (sof == std::string::npos || sof + 9 > tiny.size()) abort();
  for (size_t at : {sof + 5, sof + 7}) {
    tiny[at] = char(0x20);
    tiny[at + 1] = 0;
  }
  shapes.push_back({"jpeg cut, declaring 8192x8192", "tiny.jpg", tiny});
  shapes.push_back({"jpeg 2048x2048, 2258 scans", "scans.jpg", ProgressiveJpegOfScans(2048, 2258)});
  // The most scans there may be, over the largest image.
  shapes.push_back({"jpeg 8192x8192 grey, 100 scans", "scans100.jpg", ProgressiveJpegOfScans(8192, 100)});
  shapes.push_back({"jpeg 2048x2048 grey, 100 scans", "scans100s.jpg", ProgressiveJpegOfScans(2048, 100)});
  shapes.push_back({"j2k 255x257 tiles of 1 pixel", "tiles65535.j2k", TiledCodeStream(255, 257, 1, 0)});
  shapes.push_back({"j2k 129x127 tiles of 1 pixel", "tiles16383.j2k", TiledCodeStream(129, 127, 1, 0)});
  shapes.push_back({"j2k 31x33 tiles of 16 pixels", "tiles1023.j2k", TiledCodeStream(31, 33, 16, 1010)});
  // A grid of the smallest tiles, every one present with an empty packet a component;
  // and a grid held by one tile part.
  shapes.push_back({"j2k 8192x8192, 128x128 empty tiles of 64", "grid64.j2k", TiledCodeStream(128, 128, 64, 3)});
  shapes.push_back({"j2k 2048x2048, 32x32 empty tiles of 64", "grid64s.j2k", TiledCodeStream(32, 32, 64, 3)});
  const std::string grid = TiledCodeStream(128, 128, 64, 3);
  shapes.push_back({"j2k 8192x8192, 128x128 tiles, one tile part", "gridpart.j2k",
                    grid.substr(0, grid.find("\xFF\x90") + 17) + "\xFF\xD9"});
  // The largest image in one tile of empty packets; and code-blocks of 4 x 4.
  shapes.push_back({"j2k 8192x8192 one tile, empty packets", "big.j2k", TiledCodeStream(1, 1, 8192, 3)});
  shapes.push_back({"j2k 2048x2048 one tile, empty packets", "bigs.j2k", TiledCodeStream(1, 1, 2048, 3)});
  const std::vector<u8> small = MakePicture(512);
  shapes.push_back({"j2k 512x512 code-blocks of 4", "cb4.j2k",
                    EncodeJpeg2000Pixels(small.data(), 512, 512, 3, {.ratio = 10, .codeBlockSide = 4})});
  shapes.push_back({"png 8192x8192 1-bit interlaced, 1-byte chunks", "chunks.png", FlatPng(8192, 1, true, 1)});
  shapes.push_back({"png 8192x8192 8-bit flat", "flat.png", FlatPng(8192, 8, false, 1 << 20)});
  shapes.push_back({"png of 100 zTXt chunks of 7.9 MB", "text.png", PngWithCompressedText(100, 7900000)});
  return shapes;
}

std::vector<TShape>& Shapes() {
  static std::vector<TShape> shapes = [] {
    RegisterJpeg2000Codecs();
    std::vector<TShape> made = MakeShapes();
    if (made.size() != size_t(kShapeCount)) abort();
    for (const TShape& s : made) RegisterMemoryFile(s.mName, s.mBytes.data(), u32(s.mBytes.size()));
    return made;
  }();
  return shapes;
}

// True when the engine's reader gave pixels (of side x side, when a side is given).
bool Decode(const char* name, u32 expectedSide = 0) {
  u8* pixels = nullptr;
  u32 w = 0, h = 0;
  i32 side;
  bool alpha;
  const std::string n = name;
  const std::string ext = n.substr(n.rfind('.'));
  bool ok;
  if (ext == ".png")
    ok = ReadPngImage(name, &pixels, &w, &h, &side, nullptr, &alpha);
  else if (ext == ".jpg")
    ok = ReadJpegImage(name, &pixels, &w, &h, &side);
  else
    ok = ReadJpeg2000Image(name, &pixels, &w, &h, &side, &alpha);
  free(pixels);
  return ok && pixels && (!expectedSide || (w == expectedSide && h == expectedSide));
}

void BM_CostlyShape(benchmark::State& state) {
  const TShape& shape = Shapes()[size_t(state.range(0))];
  Decode(shape.mName);  // untimed first, as in BM_Jpeg2000Layout below
  bool ok = false;
  for (auto _ : state) ok = Decode(shape.mName);
  state.SetLabel(std::string(shape.mWhat) + ", " + std::to_string(shape.mBytes.size()) + " bytes, " +
                 (ok ? "decoded" : "refused"));
  state.counters["peak_MB"] = double(PeakGrowthKb([&] { Decode(shape.mName); })) / 1024.0;
}
BENCHMARK(BM_CostlyShape)->DenseRange(0, kShapeCount - 1)->Unit(benchmark::kMillisecond);

// JPEG 2000 layouts the library's encoder writes with its usual options, beside its
// default layout (one tile, code-blocks of 64 x 64, no precincts) of the same picture,
// and layouts that cost more than twice the default: each genuine one decodes within
// twice the default's time and memory, the others are refused from the header.
struct TLayout {
  const char* mWhat;
  int mComponents;
  TJpeg2000Options mOptions;
  int mDefault;  // the row of the same picture in the default layout
  bool mCostly = false;  // refused from its header
};
const TLayout kLayouts[] = {
    {"rgb default, 40:1", 3, {.ratio = 40, .irreversible = true}, 0},
    {"rgb precincts of 512 halved below, 40:1", 3, {.ratio = 40, .irreversible = true, .precincts = {512}}, 0},
    {"rgb precincts of 256 halved below, 40:1", 3, {.ratio = 40, .irreversible = true, .precincts = {256}}, 0},
    {"rgb precincts of 128 halved below, 40:1", 3, {.ratio = 40, .irreversible = true, .precincts = {128}}, 0},
    {"rgb precincts 256,128,64 then halved, 40:1", 3,
     {.ratio = 40, .irreversible = true, .precincts = {256, 128, 64}}, 0},
    {"rgb code-blocks of 16x16, 40:1", 3, {.ratio = 40, .irreversible = true, .codeBlockSide = 16}, 0},
    {"rgb code-blocks of 32x16, 40:1", 3,
     {.ratio = 40, .irreversible = true, .codeBlockSide = 32, .codeBlockHeight = 16}, 0},
    {"rgb code-blocks of 64x4, 40:1", 3,
     {.ratio = 40, .irreversible = true, .codeBlockSide = 64, .codeBlockHeight = 4}, 0},
    {"rgb tiles of 64, 40:1", 3, {.tileSide = 64, .ratio = 40, .irreversible = true}, 0},
    {"rgb tiles of 48, 40:1", 3, {.tileSide = 48, .ratio = 40, .irreversible = true}, 0},
    {"rgb tiles of 32, 40:1", 3, {.tileSide = 32, .ratio = 40, .irreversible = true}, 0},
    {"grey default, 100:1", 1, {.ratio = 100}, 11},
    {"grey precincts of 128 halved below, 100:1", 1, {.ratio = 100, .precincts = {128}}, 11},
    {"rgb code-blocks of 8x8, 40:1", 3, {.ratio = 40, .irreversible = true, .codeBlockSide = 8}, 0, true},
    {"rgb code-blocks of 4x4, 40:1", 3, {.ratio = 40, .irreversible = true, .codeBlockSide = 4}, 0, true},
    {"rgb tiles of 16, 40:1", 3, {.tileSide = 16, .ratio = 40, .irreversible = true}, 0, true},
};
constexpr int kLayoutCount = int(sizeof kLayouts / sizeof kLayouts[0]);
constexpr u32 kLayoutSide = 2048;

struct TLayoutFile {
  std::string mName, mBytes;
};

const TLayoutFile& LayoutFile(int i) {
  static std::deque<TLayoutFile> files = [] {
    RegisterJpeg2000Codecs();
    const std::vector<u8> picture = MakePicture(kLayoutSide);
    std::deque<TLayoutFile> made;
    for (int k = 0; k < kLayoutCount; ++k) {
      made.push_back({"layout" + std::to_string(k) + ".j2k",
                      EncodeJpeg2000Pixels(picture.data(), kLayoutSide, kLayoutSide, kLayouts[k].mComponents,
                                           kLayouts[k].mOptions)});
      if (made.back().mBytes.empty()) abort();
      RegisterMemoryFile(made.back().mName.c_str(), made.back().mBytes.data(), u32(made.back().mBytes.size()));
    }
    return made;
  }();
  return files[size_t(i)];
}

// The library alone: the same bytes decoded from memory into its own component planes,
// with its default parameters and nothing around it.
struct TLibraryReader {
  const std::string* bytes;
  size_t pos;
};

OPJ_SIZE_T LibraryRead(void* buffer, OPJ_SIZE_T n, void* user) {
  TLibraryReader* r = (TLibraryReader*)user;
  const size_t left = r->bytes->size() - r->pos;
  if (left == 0) return (OPJ_SIZE_T)-1;
  if (n > left) n = left;
  memcpy(buffer, r->bytes->data() + r->pos, n);
  r->pos += n;
  return n;
}

OPJ_OFF_T LibrarySkip(OPJ_OFF_T n, void* user) {
  TLibraryReader* r = (TLibraryReader*)user;
  const OPJ_OFF_T left = OPJ_OFF_T(r->bytes->size() - r->pos);
  if (n > left) n = left;
  r->pos += size_t(n);
  return n;
}

OPJ_BOOL LibrarySeek(OPJ_OFF_T n, void* user) {
  TLibraryReader* r = (TLibraryReader*)user;
  if (n < 0 || size_t(n) > r->bytes->size()) return OPJ_FALSE;
  r->pos = size_t(n);
  return OPJ_TRUE;
}

// True when every component's samples came out.
bool LibraryDecode(const std::string& bytes) {
  TLibraryReader reader{&bytes, 0};
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  opj_stream_set_user_data(stream, &reader, nullptr);
  opj_stream_set_user_data_length(stream, bytes.size());
  opj_stream_set_read_function(stream, LibraryRead);
  opj_stream_set_skip_function(stream, LibrarySkip);
  opj_stream_set_seek_function(stream, LibrarySeek);
  opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  opj_image_t* image = nullptr;
  bool ok = opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &image) &&
            opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
  for (u32 c = 0; ok && c < image->numcomps; ++c)
    ok = image->comps[c].data && image->comps[c].w == kLayoutSide && image->comps[c].h == kLayoutSide;
  if (image) opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  return ok;
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration decodes the layout and its default through our path and through the
// library alone, turn about, so a load that comes and goes weighs on all four alike.
// The row's time is our path's for the layout; "ratio" is against our path's decode of
// the default, "lib_ratio" the library's own, "mem_ratio" our peak against the default's.
void BM_Jpeg2000Layout(benchmark::State& state) {
  const TLayout& layout = kLayouts[state.range(0)];
  const TLayoutFile& file = LayoutFile(int(state.range(0)));
  const TLayoutFile& peer = LayoutFile(layout.mDefault);
  auto ours = [](const TLayoutFile& f) { return Decode(f.mName.c_str(), kLayoutSide); };
  // Untimed first: the memory probe's child leaves the parent's heap to be faulted in
  // again by its next decode, which is no cost of the decode.
  ours(file);
  ours(peer);
  LibraryDecode(file.mBytes);
  LibraryDecode(peer.mBytes);
  bool decoded = false, library = true, peerDecoded = true;
  double libraryS = 0, defaultS = 0, defaultLibraryS = 0, s = 0;
  for (auto _ : state) {
    const double layoutS = Seconds([&] { decoded = ours(file); });
    state.SetIterationTime(layoutS);
    s += layoutS;
    libraryS += Seconds([&] { library = LibraryDecode(file.mBytes) && library; });
    defaultS += Seconds([&] { peerDecoded = ours(peer) && peerDecoded; });
    defaultLibraryS += Seconds([&] { peerDecoded = LibraryDecode(peer.mBytes) && peerDecoded; });
  }
  if (!peerDecoded) state.SkipWithError("the default layout did not decode");
  if (!library) state.SkipWithError("the library did not decode the layout");
  if (decoded == layout.mCostly) state.SkipWithError(decoded ? "a costly layout decoded" : "a genuine layout was refused");
  const double n = double(state.iterations());
  state.counters["lib_ms"] = libraryS / n * 1e3;
  state.counters["default_ms"] = defaultS / n * 1e3;
  state.counters["default_lib_ms"] = defaultLibraryS / n * 1e3;
  state.counters["ratio"] = s / defaultS;
  state.counters["lib_ratio"] = libraryS / defaultLibraryS;
  const double peak = double(PeakGrowthKb([&] { ours(file); })) / 1024.0;
  const double defaultPeak = double(PeakGrowthKb([&] { ours(peer); })) / 1024.0;
  state.counters["peak_MB"] = peak;
  state.counters["lib_peak_MB"] = double(PeakGrowthKb([&] { LibraryDecode(file.mBytes); })) / 1024.0;
  state.counters["default_peak_MB"] = defaultPeak;
  state.counters["mem_ratio"] = peak / defaultPeak;
  state.SetLabel(std::string(layout.mWhat) + " " + std::to_string(kLayoutSide) + "x" + std::to_string(kLayoutSide) +
                 ", " + std::to_string(file.mBytes.size()) + " bytes, " + (decoded ? "decoded" : "refused"));
}
// A refused layout takes microseconds: a count of its own would decode its peers for ever.
BENCHMARK(BM_Jpeg2000Layout)->DenseRange(0, kLayoutCount - 1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// What one editor tick's Update of 16 layers spends when each names its own 8192 x 8192
// JPEG 2000 file as a plain texture: 16 loads through the engine's texture loading, each
// refused. Its peer is the decode such a load spent before it was refused (the genuine
// 8192 x 8192 rows above).
void BM_SixteenPlainTexturesTooLarge(benchmark::State& state) {
  static const std::vector<std::string> names = [] {
    RegisterJpeg2000Codecs();
    const std::vector<u8> picture = MakePicture(8192);
    static const std::string file =
        EncodeJpeg2000Pixels(picture.data(), 8192, 8192, 3, {.ratio = 40, .irreversible = true});
    std::vector<std::string> made;
    for (int i = 0; i < 16; ++i) {
      made.push_back("layer" + std::to_string(i) + ".jp2");
      RegisterMemoryFile(made.back().c_str(), file.data(), u32(file.size()));
    }
    return made;
  }();
  int loaded = 0;
  for (auto _ : state) {
    loaded = 0;
    for (const std::string& name : names) {
      u8 flags = kTexAutoAlpha;
      TTextureImage image;
      loaded += LoadTextureImage(name.c_str(), nullptr, TTextureLoadEnv(), &flags, &image) ? 1 : 0;
    }
  }
  state.SetLabel(std::to_string(loaded) + " of 16 loaded");
}
BENCHMARK(BM_SixteenPlainTexturesTooLarge)->Unit(benchmark::kMicrosecond);

// An image's header read from disk through the engine's file API, as texture loading and
// the Image Selector read it: a genuine file's beside files of the same format padded to
// cost a step a byte (fill bytes before a JPEG's frame, empty comment segments, empty
// JP2 boxes). Each row checks that the size it read is the file's.
struct THeaderFile {
  std::string name;
  char kind;
  u32 side;
};

std::string Repeat(const std::string& piece, size_t times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

const std::vector<THeaderFile>& HeaderFiles() {
  static const std::vector<THeaderFile> files = [] {
    RegisterJpeg2000Codecs();
    char folder[] = "/tmp/qo-bench-headers-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    const std::vector<u8> picture = MakePicture();
    std::vector<u8> rgb;
    for (size_t i = 0; i < picture.size(); i += 4) rgb.insert(rgb.end(), picture.begin() + i, picture.begin() + i + 3);
    const std::vector<u8> small = MakePicture(64);
    const std::string jp2Small = EncodeJpeg2000Pixels(small.data(), 64, 64, 3, {.jp2 = true});
    const size_t afterFileType = 12 + size_t(u8(jp2Small[15]));
    // The frame of 64 x 64 that follows a padded JPEG's start of image; its FF ends the padding.
    const std::string frame("\xC0\x00\x11\x08\x00\x40\x00\x40\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 20);
    std::vector<THeaderFile> files;
    const auto add = [&](const char* name, char kind, u32 side, const std::string& bytes) {
      const std::string path = std::string(folder) + "/" + name;
      FILE* out = fopen(path.c_str(), "wb");
      if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || fclose(out) != 0) std::abort();
      TStr key(name);
      key.ToLower();
      gFileMap[key] = TStr(path.c_str());
      files.push_back({name, kind, side});
    };
    add("genuine.jpg", 'j', kSide, CompressJpeg(rgb.data(), kSide, kSide, 3, JCS_RGB, 90));
    add("fill_1MB.jpg", 'j', 64, "\xFF\xD8" + std::string(1 << 20, '\xFF') + frame);
    add("empty_comments_262144.jpg", 'j', 64,
        "\xFF\xD8" + Repeat(std::string("\xFF\xFE\x00\x02", 4), 262144) + "\xFF" + frame);
    add("genuine.jp2", '2', 64, jp2Small);
    add("empty_boxes_131072.jp2", '2', 64,
        jp2Small.substr(0, afterFileType) + Repeat(std::string("\0\0\0\x08" "free", 8), 131072) +
            jp2Small.substr(afterFileType));
    return files;
  }();
  return files;
}

void BM_ImageHeader(benchmark::State& state) {
  const THeaderFile& file = HeaderFiles()[size_t(state.range(0))];
  state.SetLabel(file.name);
  const u64 callsBefore = GetDiskCallsOnThisThread().Total();
  for (auto _ : state) {
    u32 w = 0, h = 0;
    if (ReadImageHeader(file.name.c_str(), file.kind, &w, &h) != TImageHeader::kRead || w != file.side ||
        h != file.side) {
      state.SkipWithError("the header's size was not read");
      break;
    }
  }
  // The disk file's system calls a header: its open, its length and its reads.
  state.counters["calls"] = double(GetDiskCallsOnThisThread().Total() - callsBefore) / double(state.iterations());
}
BENCHMARK(BM_ImageHeader)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
