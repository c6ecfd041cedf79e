/*
 * Connects libjpeg to the engine's files through callbacks that refill or empty one 4096-byte
 * buffer. Installing a manager sets its callbacks and resets its state; the library then calls
 * init, fill or empty as needed, and term. Failed reads leave through the library's error exit,
 * while a short write only sets a flag, so the caller has to ask JpegDestinationFailed once
 * compression ends.
 */
#include "core/graphics/codecs/jpegglue.h"

#include <jerror.h>

#include "core/files/safewriter.h"
#include "core/files/tfile.h"

namespace {

// The library sees only pub and the callbacks cast its address back to the whole struct, so pub
// must stay the first member.
struct TJpegSource {
  jpeg_source_mgr pub;
  TFile* file;
  JOCTET* buffer;
  bool startOfFile;
};

struct TJpegDestination {
  jpeg_destination_mgr pub;
  TSafeWriter* out;
  JOCTET* buffer;
  bool failed;  // a write came up short: the file is incomplete
};

}  // namespace

static void InitSource(j_decompress_ptr cinfo) { ((TJpegSource*)cinfo->src)->startOfFile = true; }

static boolean FillInputBuffer(j_decompress_ptr cinfo) {
  TJpegSource* src = (TJpegSource*)cinfo->src;
  i32 n = FileRead(src->file, src->buffer, kJpegBufferSize);
  if (n <= 0) {
    // A read that failed is no end of the data: the image is refused, not finished.
    if (FileFailure(src->file)) ERREXIT(cinfo, JERR_FILE_READ);
    // The flag is still set only if no block was delivered, which tells an empty file from one
    // that ends early.
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // A synthetic end-of-image marker lets the decoder finish what it has.
    src->buffer[0] = (JOCTET)0xFF;
    src->buffer[1] = (JOCTET)JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = (size_t)n;
  src->startOfFile = false;
  return TRUE;
}

// With 1000 bytes left, skipping 5000 uses those up, loads 4096 and moves on 4000, leaving 96.
// Past the end of the file each refill supplies the two marker bytes, so the loop still ends.
static void SkipInputData(j_decompress_ptr cinfo, long count) {
  TJpegSource* src = (TJpegSource*)cinfo->src;
  if (count <= 0) return;
  while (count > (long)src->pub.bytes_in_buffer) {
    count -= (long)src->pub.bytes_in_buffer;
    FillInputBuffer(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= (size_t)count;
}

static void TermSource(j_decompress_ptr) {}

void JpegFileSource(j_decompress_ptr cinfo, TFile* file) {
  if (!cinfo->src) {
    TJpegSource* src = (TJpegSource*)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT,
                                                                 sizeof(TJpegSource));
    src->buffer = (JOCTET*)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT,
                                                      kJpegBufferSize * sizeof(JOCTET));
    cinfo->src = &src->pub;
  }
  TJpegSource* src = (TJpegSource*)cinfo->src;
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->file = file;
  src->startOfFile = true;
  // An empty buffer makes the library's first read call FillInputBuffer and drops bytes left from
  // an earlier file.
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
}

static void InitDestination(j_compress_ptr cinfo) {
  TJpegDestination* dest = (TJpegDestination*)cinfo->dest;
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kJpegBufferSize;
}

static boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  TJpegDestination* dest = (TJpegDestination*)cinfo->dest;
  // The library calls this with a full buffer but may not have updated free_in_buffer, so the
  // whole size is written.
  if (!dest->out->Write(dest->buffer, kJpegBufferSize)) dest->failed = true;
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kJpegBufferSize;
  return TRUE;
}

static void TermDestination(j_compress_ptr cinfo) {
  TJpegDestination* dest = (TJpegDestination*)cinfo->dest;
  // With 4000 bytes still free, the last 96 are written here.
  i32 used = kJpegBufferSize - (i32)dest->pub.free_in_buffer;
  if (used > 0 && !dest->out->Write(dest->buffer, size_t(used))) dest->failed = true;
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kJpegBufferSize;
}

void JpegFileDestination(j_compress_ptr cinfo, TSafeWriter* out) {
  if (!cinfo->dest) {
    TJpegDestination* dest = (TJpegDestination*)(*cinfo->mem->alloc_small)(
        (j_common_ptr)cinfo, JPOOL_PERMANENT, sizeof(TJpegDestination));
    dest->buffer = (JOCTET*)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT,
                                                       kJpegBufferSize * sizeof(JOCTET));
    cinfo->dest = &dest->pub;
  }
  TJpegDestination* dest = (TJpegDestination*)cinfo->dest;
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
  dest->out = out;
  dest->failed = false;
}

bool JpegDestinationFailed(j_compress_ptr cinfo) {
  return cinfo->dest && ((TJpegDestination*)cinfo->dest)->failed;
}

size_t JpegMemoryCap(j_decompress_ptr cinfo) {
  size_t bytes = kJpegWorkingMemory;
  for (int i = 0; i < cinfo->num_components; ++i) {
    const jpeg_component_info& c = cinfo->comp_info[i];
    // Rounds up to whole sampling units, as the library's coefficient arrays do: 3 blocks at a
    // factor of 2 count as 4, so 3 by 3 blocks at 2 by 2 add 16 blocks of 128 bytes, 2048 in all.
    const size_t columns = (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
    const size_t rows = (c.height_in_blocks + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
    bytes += columns * rows * sizeof(JBLOCK);
  }
  return bytes;
}

void JpegCreateReader(j_decompress_ptr cinfo, jpeg_progress_mgr* progress, void (*monitor)(j_common_ptr)) {
  jpeg_create_decompress(cinfo);
  // jpeg_create_decompress clears the struct and builds the memory manager, so the cap and the
  // progress pointer must be set after it.
  cinfo->mem->max_memory_to_use = (long)kJpegWorkingMemory;
  progress->progress_monitor = monitor;
  cinfo->progress = progress;
}
