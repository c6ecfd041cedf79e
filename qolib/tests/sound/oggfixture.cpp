/*
 * Generates test tones and converts 16-bit interleaved samples to and from Ogg Vorbis entirely in
 * memory. Encoding passes samples through libvorbis as floats, collects the packets in an Ogg
 * stream and appends each finished page to a byte vector. Decoding runs vorbisfile over such a
 * vector through read, seek and tell callbacks that share one position. Vorbis is lossy, so a
 * round trip gives similar samples, not equal ones.
 */
#include "oggfixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

// Channel c carries freq * (c + 1), so 440 Hz in stereo puts 440 on the left and 880 on the right,
// and mixed-up channels can be told apart. The peak of 12000 leaves headroom below 32767 for codec
// error.
std::vector<int16_t> MakeTone(double seconds, int rate, int channels, double freq) {
  const int frames = static_cast<int>(seconds * rate);
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      s[static_cast<size_t>(f) * channels + c] =
          static_cast<int16_t>(12000 * std::sin(2 * M_PI * freq * (c + 1) * f / rate));
    }
  }
  return s;
}

namespace {

// The page points into memory owned by the stream, so both parts are copied before the next libogg
// call can reuse it.
void AppendPage(std::vector<uint8_t>* out, const ogg_page& page) {
  out->insert(out->end(), page.header, page.header + page.header_len);
  out->insert(out->end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& samples, int rate, int channels) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, channels, rate, 0.5f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // The fixed serial number keeps the page headers the same from one run to the next.
  ogg_stream_init(&os, 1234);

  std::vector<uint8_t> out;
  ogg_packet header, comments, codebooks;
  // Vorbis needs these three packets first and in this order. Flushing them right away makes the
  // audio start on a fresh page, as the format requires.
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) AppendPage(&out, page);

  // 10000 frames go in as 4096, 4096, 1808 and finally 0. The empty round still runs the loop
  // below, which drains the packets the encoder was holding back.
  const size_t frames = samples.size() / channels;
  constexpr size_t kChunk = 4096;
  size_t done = 0;
  for (;;) {
    const size_t n = std::min(kChunk, frames - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t f = 0; f < n; ++f) {
        for (int c = 0; c < channels; ++c) {
          // Maps the 16-bit range to -1.0 up to just under 1.0, one plane per channel.
          buffer[c][f] = samples[(done + f) * channels + c] / 32768.0f;
        }
      }
    }
    vorbis_analysis_wrote(&vd, static_cast<int>(n));  // 0 marks the end
    done += n;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) AppendPage(&out, page);
      }
    }
    if (n == 0) break;
  }
  while (ogg_stream_flush(&os, &page)) AppendPage(&out, page);
  // Cleared in reverse order of set-up, because the block refers to the DSP state and that refers
  // to the info.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

namespace {

// Borrows the file bytes, so the vector must outlive the decoder. The callbacks keep mPos between
// 0 and the file size.
struct TReader {
  const std::vector<uint8_t>* mFile;
  size_t mPos;
};

// Works like fread: the count is cut to what is left, and 0 at the end tells vorbisfile that the
// file is over.
size_t ReadCb(void* ptr, size_t size, size_t count, void* source) {
  auto* r = static_cast<TReader*>(source);
  const size_t n = std::min(size * count, r->mFile->size() - r->mPos);
  std::memcpy(ptr, r->mFile->data() + r->mPos, n);
  r->mPos += n;
  return size ? n / size : 0;
}

int SeekCb(void* source, ogg_int64_t offset, int origin) {
  auto* r = static_cast<TReader*>(source);
  const ogg_int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? r->mPos : r->mFile->size();
  // Clamping keeps the position inside the file; beyond it, the unsigned subtraction in ReadCb
  // would wrap to a huge count.
  r->mPos = static_cast<size_t>(std::clamp<ogg_int64_t>(base + offset, 0, r->mFile->size()));
  return 0;
}

long TellCb(void* source) { return static_cast<long>(static_cast<TReader*>(source)->mPos); }

}  // namespace

std::vector<int16_t> DecodeOgg(const std::vector<uint8_t>& file, int* rate, int* channels) {
  TReader reader{&file, 0};
  OggVorbis_File vf;
  // The close callback is null because the bytes belong to the caller.
  const ov_callbacks cb = {&ReadCb, &SeekCb, nullptr, &TellCb};
  // Data that is not Ogg Vorbis gives an empty result and leaves rate and channels untouched.
  if (ov_open_callbacks(&reader, &vf, nullptr, 0, cb) != 0) return {};
  vorbis_info* info = ov_info(&vf, -1);
  if (rate) *rate = static_cast<int>(info->rate);
  if (channels) *channels = info->channels;
  std::vector<int16_t> out;
  char buffer[8192];
  int bitstream = 0;
  long got;
  // The arguments ask for little-endian, 2-byte, signed samples. 0 means the end, while a negative
  // value reports a gap or damaged data, which is skipped so that decoding goes on.
  while ((got = ov_read(&vf, buffer, sizeof(buffer), 0, 2, 1, &bitstream)) != 0) {
    if (got < 0) continue;
    const size_t old = out.size();
    // The return value counts bytes over all channels, so 4096 bytes add 2048 samples.
    out.resize(old + got / 2);
    std::memcpy(out.data() + old, buffer, static_cast<size_t>(got));
  }
  ov_clear(&vf);
  return out;
}
