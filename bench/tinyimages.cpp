// Files of a few hundred bytes that declare huge images: a JPEG cut after its first block
// that claims 8192 x 8192, and a JPEG 2000 code stream that claims 65535 x 7 in 65535
// tiles. Each should be decoded or refused in well under 0.2 s and 64 MB. The time is
// the benchmark's; the peak memory of one decode is measured in a child process of its
// own ("peak_MB", above a child that decodes nothing) and reported as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "core/files/memoryfile.h"
#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/codecs/jpegcodec.h"

namespace {

// An 8 x 8 grey JPEG whose frame header then claims 8192 x 8192.
std::string TinyJpeg() {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = 8;
  cinfo.image_height = 8;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<u8> row(8 * 3, 100);
  while (cinfo.next_scanline < 8) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out((const char*)mem, size);
  jpeg_destroy_compress(&cinfo);
  free(mem);
  const size_t sof = out.find("\xFF\xC0");
  for (size_t at : {sof + 5, sof + 7}) {
    out[at] = char(0x20);
    out[at + 1] = 0;
  }
  return out;
}

// A hand-made code stream: 65535 x 7, tiles of 1 x 7, three 8-bit components, no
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

bool DecodeOnce(bool jpeg2000) {
  u8* pixels = nullptr;
  u32 w, h;
  i32 side;
  bool alpha;
  const bool ok = jpeg2000 ? ReadJpeg2000Image("tiny.jpc", &pixels, &w, &h, &side, &alpha)
                           : ReadJpegImage("tiny.jpg", &pixels, &w, &h, &side);
  free(pixels);
  return ok;
}

struct TFiles {
  std::string mJpeg = TinyJpeg(), mJpeg2000 = TinyJpeg2000();
  TFiles() {
    RegisterJpeg2000Codecs();
    RegisterMemoryFile("tiny.jpg", mJpeg.data(), u32(mJpeg.size()));
    RegisterMemoryFile("tiny.jpc", mJpeg2000.data(), u32(mJpeg2000.size()));
  }
};

TFiles& Files() {
  static TFiles files;
  return files;
}

// Peak resident memory of a child that decodes once (or not at all), in kB.
long ChildPeakKb(int decode) {
  const pid_t child = fork();
  if (child == 0) {
    if (decode >= 0) DecodeOnce(decode == 1);
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
  return usage.ru_maxrss;
}

void BM_TinyFileDeclaringAHugeImage(benchmark::State& state) {
  const bool jpeg2000 = state.range(0) == 1;
  TFiles& files = Files();
  bool ok = false;
  for (auto _ : state) ok = DecodeOnce(jpeg2000);
  state.SetLabel(std::string(jpeg2000 ? "jpeg2000 " : "jpeg ") +
                 std::to_string(jpeg2000 ? files.mJpeg2000.size() : files.mJpeg.size()) + " bytes, " +
                 (ok ? "decoded" : "refused"));
  state.counters["peak_MB"] = double(ChildPeakKb(jpeg2000 ? 1 : 0) - ChildPeakKb(-1)) / 1024.0;
}
BENCHMARK(BM_TinyFileDeclaringAHugeImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
