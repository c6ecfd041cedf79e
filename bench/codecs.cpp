// Texture decoding through the engine (file API, glue, square power-of-two buffer)
// against the bare libraries decoding the same 1024 x 1024 files from memory into a
// plain buffer of the same layout. Then files under 1 KB that declare huge images, each
// to be decoded or refused well within 0.2 s and 64 MB: the peak memory of one decode is
// measured in a child process of its own ("peak_MB", above a child that decodes nothing).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "core/files/filemap.h"
#include "core/files/memoryfile.h"
#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/codecs/jpegcodec.h"
#include "core/graphics/codecs/pngcodec.h"

namespace {

const u32 kSide = 1024;

void AppendBytes(png_structp png, png_bytep data, size_t n) {
  ((std::string*)png_get_io_ptr(png))->append((const char*)data, n);
}

// A smooth picture with some noise, so neither format compresses it to nothing.
std::vector<u8> MakePicture() {
  std::vector<u8> rgba((size_t)kSide * kSide * 4);
  u32 seed = 12345;
  for (u32 y = 0; y < kSide; ++y)
    for (u32 x = 0; x < kSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      u8* p = &rgba[((size_t)y * kSide + x) * 4];
      p[0] = (u8)(x / 4 + (seed >> 29));
      p[1] = (u8)(y / 4 + (seed >> 30));
      p[2] = (u8)((x + y) / 8);
      p[3] = (u8)(255 - x / 8);
    }
  return rgba;
}

std::string EncodePng(const std::vector<u8>& rgba) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) abort();
  png_set_write_fn(png, &out, AppendBytes, nullptr);
  png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (u32 y = 0; y < kSide; ++y) png_write_row(png, (png_bytep)&rgba[(size_t)y * kSide * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string EncodeJpeg(const std::vector<u8>& rgba) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = kSide;
  cinfo.image_height = kSide;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < kSide) {
    JSAMPROW row = (JSAMPROW)&rgba[(size_t)cinfo.next_scanline * kSide * 4];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out((const char*)mem, size);
  jpeg_destroy_compress(&cinfo);
  free(mem);
  return out;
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

// The picture's JPEG cut to 647 bytes, its frame header claiming 8192 x 8192.
std::string TinyJpeg() {
  std::string bytes = Images().mJpeg.substr(0, 647);
  const size_t sof = bytes.find("\xFF\xC0");
  if (sof == std::string::npos || sof + 9 > bytes.size()) abort();
  for (size_t at : {sof + 5, sof + 7}) {
    bytes[at] = char(0x20);
    bytes[at + 1] = 0;
  }
  return bytes;
}

// A hand-made code stream: 65535 x 7 in tiles of 1 x 7, three 8-bit components, no
// decomposition, one empty tile part.
std::string TinyJpeg2000() {
  static const unsigned char kBytes[] = {
      0xFF, 0x4F,                                                        // start of code stream
      0xFF, 0x51, 0x00, 0x2F, 0x00, 0x00,                                // image and tile sizes
      0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x07,                    // 65535 x 7
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                    // origin
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07,                    // tiles of 1 x 7
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                    // tile origin
      0x00, 0x03, 0x07, 0x01, 0x01, 0x07, 0x01, 0x01, 0x07, 0x01, 0x01,  // components
      0xFF, 0x52, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x04, 0x04, 0x00, 0x01,  // coding style
      0xFF, 0x5C, 0x00, 0x04, 0x40, 0x40,                                // quantisation
      0xFF, 0x90, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,        // tile part
      0xFF, 0x93, 0x00, 0x00, 0x00,                                      // its data: empty packets
      0xFF, 0xD9};                                                       // end
  return std::string((const char*)kBytes, sizeof kBytes);
}

struct TTinyFiles {
  std::string mJpeg = TinyJpeg(), mJpeg2000 = TinyJpeg2000();
  TTinyFiles() {
    RegisterJpeg2000Codecs();
    RegisterMemoryFile("tiny.jpg", mJpeg.data(), u32(mJpeg.size()));
    RegisterMemoryFile("tiny.jpc", mJpeg2000.data(), u32(mJpeg2000.size()));
  }
};

TTinyFiles& TinyFiles() {
  static TTinyFiles files;
  return files;
}

bool DecodeTiny(bool jpeg2000) {
  u8* pixels = nullptr;
  u32 w, h;
  i32 side;
  bool alpha;
  const bool ok = jpeg2000 ? ReadJpeg2000Image("tiny.jpc", &pixels, &w, &h, &side, &alpha)
                           : ReadJpegImage("tiny.jpg", &pixels, &w, &h, &side);
  free(pixels);
  return ok;
}

// Peak resident memory of a child that decodes once (decode 0 or 1) or not at all, in kB.
long ChildPeakKb(int decode) {
  const pid_t child = fork();
  if (child == 0) {
    if (decode >= 0) DecodeTiny(decode == 1);
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
  return usage.ru_maxrss;
}

void BM_TinyFileDeclaringAHugeImage(benchmark::State& state) {
  const bool jpeg2000 = state.range(0) == 1;
  TTinyFiles& files = TinyFiles();
  bool ok = false;
  for (auto _ : state) ok = DecodeTiny(jpeg2000);
  state.SetLabel(std::string(jpeg2000 ? "jpeg2000 " : "jpeg ") +
                 std::to_string(jpeg2000 ? files.mJpeg2000.size() : files.mJpeg.size()) + " bytes, " +
                 (ok ? "decoded" : "refused"));
  state.counters["peak_MB"] = double(ChildPeakKb(jpeg2000 ? 1 : 0) - ChildPeakKb(-1)) / 1024.0;
}
BENCHMARK(BM_TinyFileDeclaringAHugeImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
