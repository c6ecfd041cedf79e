// The headers of a JPEG 2000 code stream, checked before the decoder reads them: the
// decoder sizes its tile, precinct and code-block tables from the headers alone, so a few
// hundred bytes could otherwise cost seconds and gigabytes before any size check. What a
// file may declare follows what decoding it costs (jpeg2000layout.h), never how well it
// is compressed.
#pragma once

#include "core/base/qotypes.h"
#include "core/graphics/codecs/imageheader.h"

class TFile;
class TOffsetReader;

// True when the code stream (the whole file, or a JP2 file's code-stream box) declares
// an image the readers accept: its size within the limits (imagesize.h), at most four
// components and 32 decomposition levels, every tile of its grid present in the code
// stream, and a layout (tiles, precincts and code-blocks of the main and tile-part
// headers) that costs the decoder at most kMaxJpeg2000LayoutCost times the default
// layout of the same image. Boxes and header segments before the code stream's data may
// run to any length the file holds. Logs the reason otherwise. Leaves the file position anywhere.
bool CheckJpeg2000Header(TFile* file, bool jp2);

// The image size of the code stream's image header (its end less its origin): kDamaged,
// with *damage saying why, when there is no code stream or no image header.
TImageHeader ReadJpeg2000Size(TOffsetReader& file, bool jp2, u64* width, u64* height, const char** damage);
