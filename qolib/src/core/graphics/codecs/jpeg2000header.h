// The main header of a JPEG 2000 code stream, checked before the decoder reads it: the
// decoder sizes its tile and component tables from the header alone, so a few hundred
// bytes could otherwise cost seconds and hundreds of megabytes before any size check.
#pragma once

class TFile;

// True when the code stream (the whole file, or a JP2 file's code-stream box) declares
// an image the readers accept: its size within the limits and held by the file's data
// (imagesize.h; past 4 million samples, a byte for every 32), at most four components, at most 256 tiles or one for every 1024 bytes
// of code stream, at most 32 decomposition levels, and a main header that ends in a tile
// part.
// Logs the reason otherwise. Leaves the file position anywhere.
bool CheckJpeg2000Header(TFile* file, bool jp2);
