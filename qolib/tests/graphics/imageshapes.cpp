/*
 * Builds JPEG 2000, JPEG and PNG files in memory, in shapes that tests choose, and returns their
 * bytes as strings. Some come from the libraries' encoders with chosen parameters; others are
 * assembled marker by marker or chunk by chunk, with zlib for the PNG data and checksums. The
 * progressive JPEG mixes both, repeating a piece of an encoded file. Failures in the JPEG 2000
 * encoder that are detected here give an empty string, as does a failed deflate.
 */
#include "imageshapes.h"

#include <jpeglib.h>
#include <openjpeg.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The encoder's output file in memory. The position moves apart from the size, because the encoder
// may go back to fill in a length once the data after it is written.
struct TMemoryStream {
  std::string data;
  size_t pos = 0;
};

OPJ_SIZE_T StreamWrite(void* buffer, OPJ_SIZE_T n, void* user) {
  TMemoryStream* s = (TMemoryStream*)user;
  // Grows only when the write passes the end: with 100 bytes held and pos at 20, writing 8 bytes
  // replaces bytes 20 to 27 and the size stays 100.
  if (s->data.size() < s->pos + n) s->data.resize(s->pos + n);
  memcpy(&s->data[s->pos], buffer, n);
  s->pos += n;
  return n;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T n, void* user) {
  TMemoryStream* s = (TMemoryStream*)user;
  s->pos += (size_t)n;
  // A skip past the end fills the gap with zero bytes, so data always reaches at least to pos.
  if (s->data.size() < s->pos) s->data.resize(s->pos);
  return n;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T n, void* user) {
  TMemoryStream* s = (TMemoryStream*)user;
  s->pos = (size_t)n;
  if (s->data.size() < s->pos) s->data.resize(s->pos);
  return OPJ_TRUE;
}

// Big-endian, as all three formats store their numbers. Bits above the low 16 are dropped.
void Put16(std::string* s, u32 v) {
  s->push_back(char(v >> 8));
  s->push_back(char(v));
}

void Put32(std::string* s, u32 v) {
  Put16(s, v >> 16);
  Put16(s, v & 0xFFFF);
}

}  // namespace

// Takes 4 bytes a pixel whatever the component count, which must be 1 to 4. Returns an empty
// string when the image cannot be created, the extra options are refused or the encoding fails.
std::string EncodeJpeg2000Pixels(const u8* rgba, u32 width, u32 height, int components,
                                 const TJpeg2000Options& options) {
  opj_image_cmptparm_t params[4];
  memset(params, 0, sizeof params);
  for (int c = 0; c < components; ++c) {
    params[c].dx = params[c].dy = 1;
    params[c].w = width;
    params[c].h = height;
    params[c].prec = 8;
    params[c].sgnd = 0;
  }
  opj_image_t* img = opj_image_create((OPJ_UINT32)components, params,
                                      components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
  if (!img) return std::string();
  // Creating the image sets up its components but not its area, which the encoder needs as well.
  img->x0 = img->y0 = 0;
  img->x1 = width;
  img->y1 = height;
  // Splits the interleaved pixels into one plane per component; a single component takes the red
  // byte.
  for (int c = 0; c < components; ++c)
    for (size_t i = 0; i < (size_t)width * height; ++i) img->comps[c].data[i] = rgba[i * 4 + c];
  if (components == 4) img->comps[3].alpha = 1;
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  cp.tcp_numlayers = 1;
  cp.tcp_rates[0] = options.ratio;
  cp.cp_disto_alloc = 1;
  // A ratio of 0 asks for lossless coding, so the irreversible filter is used only with a ratio
  // above 0.
  cp.irreversible = options.irreversible && options.ratio > 0;
  // The colour transform mixes the first three components, so it needs at least that many.
  cp.tcp_mct = components >= 3 ? 1 : 0;
  cp.cblockw_init = (int)options.codeBlockSide;
  cp.cblockh_init = (int)(options.codeBlockHeight ? options.codeBlockHeight : options.codeBlockSide);
  if (options.tileSide) {
    cp.tile_size_on = OPJ_TRUE;
    cp.cp_tdx = cp.cp_tdy = (int)options.tileSide;
  }
  // The library's six resolutions, fewer for small images and tiles.
  u32 smallest = width < height ? width : height;
  if (options.tileSide && options.tileSide < smallest) smallest = options.tileSide;
  // Each further resolution halves the image, so the count stops where the shortest side would
  // fall below one pixel: 8 gives 4 resolutions (8, 4, 2, 1), 1 gives 1, and 32 or more gives 6.
  int resolutions = 1;
  while (resolutions < 6 && (1u << resolutions) <= smallest) ++resolutions;
  cp.numresolution = resolutions;
  // A single precinct side applies to each resolution and wins over the list. The 0x01 flag tells
  // the encoder that precinct sizes are given.
  if (options.precinctSide) {
    cp.csty |= 0x01;
    cp.res_spec = resolutions;
    for (int r = 0; r < resolutions; ++r) cp.prcw_init[r] = cp.prch_init[r] = (int)options.precinctSide;
  } else if (!options.precincts.empty()) {
    cp.csty |= 0x01;
    cp.res_spec = (int)options.precincts.size();
    for (size_t r = 0; r < options.precincts.size(); ++r) cp.prcw_init[r] = cp.prch_init[r] = (int)options.precincts[r];
  }
  if (options.streaming) {
    cp.tcp_numlayers = 3;
    // Replaces the single layer set above with three of falling ratio: 4, 2 and 1 times the one
    // asked for, so 10 gives 40, 20 and 10.
    for (int l = 0; l < 3; ++l) cp.tcp_rates[l] = options.ratio * float(4 >> l);
    cp.prog_order = OPJ_RPCL;
    // Starts a new tile part at each resolution, which suits the resolution-first packet order.
    cp.tp_on = 1;
    cp.tp_flag = 'R';
    cp.csty |= 0x02 | 0x04;  // SOP, EPH
  }
  const bool jp2 = options.jp2;
  opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_setup_encoder(codec, &cp, img);
  if (options.streaming) {
    // Adds packet-length and tile-part-length markers. The library takes these options after the
    // encoder is set up and before compression starts.
    const char* const extra[] = {"PLT=YES", "TLM=YES", nullptr};
    if (!opj_encoder_set_extra_options(codec, extra)) {
      opj_destroy_codec(codec);
      opj_image_destroy(img);
      return std::string();
    }
  }
  TMemoryStream mem;
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
  // The stream only borrows mem: with no free function given, mem must outlive the stream and is
  // read after it is destroyed.
  opj_stream_set_user_data(stream, &mem, nullptr);
  opj_stream_set_write_function(stream, StreamWrite);
  opj_stream_set_skip_function(stream, StreamSkip);
  opj_stream_set_seek_function(stream, StreamSeek);
  bool ok = opj_start_compress(codec, img, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(img);
  return ok ? mem.data : std::string();
}

// Writes columns x rows square tiles by hand, each with one tile part of dataBytes zero bytes.
// Tile numbers are stored in 16 bits, so the tile count must fit them, and the image sides must
// fit 32 bits.
std::string TiledCodeStream(u32 columns, u32 rows, u32 tileSide, u32 dataBytes) {
  std::string s = "\xFF\x4F";  // start of code stream
  s += "\xFF\x51";             // image and tile sizes
  // Segment lengths count their own two bytes but not the marker: 38 fixed bytes plus 3 for each
  // of 3 components is 47.
  Put16(&s, 38 + 3 * 3);
  Put16(&s, 0);  // capabilities
  Put32(&s, columns * tileSide);
  Put32(&s, rows * tileSide);
  Put32(&s, 0);  // image origin
  Put32(&s, 0);
  Put32(&s, tileSide);
  Put32(&s, tileSide);
  Put32(&s, 0);  // tile origin
  Put32(&s, 0);
  Put16(&s, 3);
  for (int c = 0; c < 3; ++c) s += std::string("\x07\x01\x01", 3);  // 8 bits, no subsampling
  // Coding style: layer-resolution order, one layer, no colour transform, no
  // decomposition, 64 x 64 code blocks, reversible filter.
  s += "\xFF\x52";
  Put16(&s, 12);
  s += std::string("\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01", 10);
  s += std::string("\xFF\x5C\x00\x04\x40\x40", 6);  // no quantisation, one band
  const u32 tiles = columns * rows;
  for (u32 t = 0; t < tiles; ++t) {
    s += "\xFF\x90";
    Put16(&s, 10);
    Put16(&s, t);
    // Counted from the tile part's first marker: 12 bytes of its header segment and 2 of the data
    // marker, so 3 data bytes give 17.
    Put32(&s, 14 + dataBytes);  // the tile part's length
    s.push_back(0);             // part 0 of 1
    s.push_back(1);
    s += "\xFF\x93";
    s.append(dataBytes, '\0');
  }
  s += "\xFF\xD9";
  return s;
}

namespace {

// Offset just past the entropy-coded data that starts at `at`: the next marker that is
// neither a stuffed byte nor a restart.
size_t EntropyDataEnd(const std::string& s, size_t at) {
  for (; at + 1 < s.size(); ++at) {
    const u8 next = u8(s[at + 1]);
    // FF 00 stands for a data byte FF, and FF D0 to FF D7 are restarts within the scan; both are
    // passed over.
    if (u8(s[at]) == 0xFF && next != 0 && (next < 0xD0 || next > 0xD7)) return at;
  }
  return s.size();
}

}  // namespace

namespace {

// The library's JPEG of packed rows, its parameters changed by adjust after the defaults.
std::string Compress(const u8* pixels, u32 width, u32 height, int components, J_COLOR_SPACE space,
                     const std::function<void(jpeg_compress_struct*)>& adjust) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The standard error handler exits the process on a fatal error, so there is no failure result
  // to return.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  // Starting from null makes the library allocate the buffer. Pointer and size are final only
  // after jpeg_finish_compress, and the buffer is released with free.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  // The defaults depend on the input colour space, so it is set first; adjust comes after them, or
  // they would overwrite its changes.
  jpeg_set_defaults(&cinfo);
  adjust(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < height) {
    JSAMPROW r = (JSAMPROW)(pixels + (size_t)cinfo.next_scanline * width * components);
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out((const char*)mem, size);
  jpeg_destroy_compress(&cinfo);
  free(mem);
  return out;
}

}  // namespace

std::string CompressJpeg(const u8* pixels, u32 width, u32 height, int components, int colourSpace, int quality,
                         bool progressive) {
  return Compress(pixels, width, height, components, J_COLOR_SPACE(colourSpace), [&](jpeg_compress_struct* cinfo) {
    jpeg_set_quality(cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(cinfo);
  });
}

// Encodes a flat grey image in two scans, then repeats the second one's bytes. The count includes
// the first scan: 5 gives one DC scan and four AC scans, while 0 or 1 leaves the DC scan alone.
std::string ProgressiveJpegOfScans(u32 side, u32 scans) {
  // The first scan holds coefficient 0 (DC), the second coefficients 1 to 63 (AC), both at full
  // precision.
  static const jpeg_scan_info kScript[2] = {{1, {0, 0, 0, 0}, 0, 0, 0, 0}, {1, {0, 0, 0, 0}, 1, 63, 0, 0}};
  const std::vector<u8> flat((size_t)side * side, 0x40);
  const std::string file = Compress(flat.data(), side, side, 1, JCS_GRAYSCALE, [](jpeg_compress_struct* cinfo) {
    cinfo->scan_info = kScript;
    cinfo->num_scans = 2;
  });

  // The first scan ends where the AC scan's tables begin; that scan runs to the end marker.
  const size_t sos = file.find("\xFF\xDA");
  if (sos == std::string::npos || file.size() < 2) return std::string();
  // The scan header's length counts its own two bytes, so adding it to the offset just past the
  // marker reaches the entropy-coded data: a length of 8 puts that at sos + 10.
  const size_t firstEnd = EntropyDataEnd(file, sos + 2 + ((u8(file[sos + 2]) << 8) | u8(file[sos + 3])));
  const std::string acScan = file.substr(firstEnd, file.size() - 2 - firstEnd);
  std::string out = file.substr(0, firstEnd);
  for (u32 i = 1; i < scans; ++i) out += acScan;
  return out + "\xFF\xD9";
}

namespace {

std::string Deflate(const std::string& raw) {
  // n goes in as the room available, the worst case for this input, and comes back as the size
  // used.
  uLongf n = compressBound(uLong(raw.size()));
  std::string out(n, '\0');
  if (compress2((Bytef*)&out[0], &n, (const Bytef*)raw.data(), uLong(raw.size()), 9) != Z_OK) return std::string();
  out.resize(n);
  return out;
}

std::string PngHeader(u32 width, u32 height, int bitDepth, int colourType, bool interlaced) {
  std::string ihdr;
  Put32(&ihdr, width);
  Put32(&ihdr, height);
  ihdr += char(bitDepth);
  ihdr += char(colourType);
  ihdr += char(0);  // deflate
  ihdr += char(0);  // adaptive filtering
  ihdr += char(interlaced ? 1 : 0);
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", ihdr);
}

// Rows of a filter byte (none) and samples from sample(i), pass by pass when interlaced.
std::string PngRows(u32 width, u32 height, u32 bitsPerPixel, bool interlaced, const std::function<u8(size_t)>& sample) {
  // Start and step of the seven Adam7 passes, across and down.
  static const u32 kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kDx[7] = {8, 8, 4, 4, 2, 2, 1};
  static const u32 kY0[7] = {0, 0, 4, 0, 2, 0, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
  std::string rows;
  size_t i = 0;
  for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
    const u32 x0 = interlaced ? kX0[p] : 0, dx = interlaced ? kDx[p] : 1;
    const u32 y0 = interlaced ? kY0[p] : 0, dy = interlaced ? kDy[p] : 1;
    // Pixels of the pass, rounded up: a width of 5 in the second pass (start 4, step 8) gives (5 -
    // 4 + 7) / 8 = 1. The comparison keeps the unsigned subtraction from wrapping on narrower
    // images.
    const u64 w = width > x0 ? (width - x0 + dx - 1) / dx : 0, h = height > y0 ? (height - y0 + dy - 1) / dy : 0;
    // An empty pass has no rows at all, not even filter bytes.
    if (!w || !h) continue;
    const size_t rowBytes = size_t((w * bitsPerPixel + 7) / 8);
    for (u64 y = 0; y < h; ++y) {
      rows += '\0';
      // i numbers bytes, not pixels, and runs on through rows and passes.
      for (size_t b = 0; b < rowBytes; ++b) rows += char(sample(i++));
    }
  }
  return rows;
}

}  // namespace

// The length covers the data alone, the checksum the type and the data. The type must have four
// characters.
std::string PngChunk(const char* type, const std::string& data) {
  std::string s;
  Put32(&s, u32(data.size()));
  std::string body = std::string(type, 4) + data;
  s += body;
  Put32(&s, u32(crc32(0, (const Bytef*)body.data(), uInt(body.size()))));
  return s;
}

std::string FlatPng(u32 side, int bitDepth, bool interlaced, u32 idatBytes) {
  const std::string data = Deflate(PngRows(side, side, u32(bitDepth), interlaced, [](size_t) { return u8(0); }));
  std::string s = PngHeader(side, side, bitDepth, 0, interlaced);
  // The chunks are slices of one deflate stream: 250 bytes at 100 each give 100, 100 and 50.
  // idatBytes must be above 0, or the loop would not advance.
  for (size_t at = 0; at < data.size(); at += idatBytes) s += PngChunk("IDAT", data.substr(at, idatBytes));
  return s + PngChunk("IEND", std::string());
}

std::string PatternPng(u32 width, u32 height, int bitDepth, int colourType, bool interlaced, const std::string& before) {
  // Samples per pixel by colour type: grey 1, RGB 3, palette 1, grey with alpha 2, RGBA 4. The
  // zeros stand at types PNG does not define.
  static const u32 kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
  const u32 bits = u32(bitDepth) * kSamples[colourType % 7];
  const std::string rows = PngRows(width, height, bits, interlaced, [](size_t i) { return u8(i * 37 + i / 7); });
  // before holds whole chunks and lands ahead of the image data, where a palette has to be.
  return PngHeader(width, height, bitDepth, colourType, interlaced) + before + PngChunk("IDAT", Deflate(rows)) +
         PngChunk("IEND", std::string());
}

std::string PngWithCompressedText(u32 chunks, u32 textBytes) {
  std::string s = PngHeader(8, 8, 8, 0, false);
  // The keyword ends at the first zero byte; the second names the compression method, deflate. The
  // long run of one letter packs into far fewer bytes than it unfolds to.
  const std::string text = std::string("Comment\0\0", 9) + Deflate(std::string(textBytes, 'a'));
  for (u32 i = 0; i < chunks; ++i) s += PngChunk("zTXt", text);
  // Eight rows of one filter byte and eight grey pixels: 72 bytes.
  s += PngChunk("IDAT", Deflate(std::string(8 * 9, '\0')));
  return s + PngChunk("IEND", std::string());
}
