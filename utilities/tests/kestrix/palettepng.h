// A palette PNG written by the library, for the editor's model and window tests: index 0
// is black and fully transparent (its colour stored, never seen), the other colours opaque.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

// pixel(x, y) gives each pixel's index into {black (transparent), colours...}.
inline void WritePalettePng(const std::filesystem::path& path, unsigned width, unsigned height,
                            std::vector<png_color> colours, const std::function<png_byte(unsigned, unsigned)>& pixel) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  colours.insert(colours.begin(), png_color{0, 0, 0});
  png_set_PLTE(png, info, colours.data(), int(colours.size()));
  png_byte transparent[1] = {0};
  png_set_tRNS(png, info, transparent, 1, nullptr);
  png_write_info(png, info);
  std::vector<png_byte> row(width);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) row[x] = pixel(x, y);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
}
