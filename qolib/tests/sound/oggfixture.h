// Ogg Vorbis test data made in code: tones encoded with libvorbisenc, and a reference
// decoder that does not go through the engine.
#pragma once

#include <cstdint>
#include <vector>

// Interleaved 16-bit samples of a sine tone (channel c is at freq x (c + 1)).
std::vector<int16_t> MakeTone(double seconds, int rate, int channels, double freq = 440.0);
// Encodes interleaved samples as an Ogg Vorbis file.
std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& samples, int rate, int channels);
// Decodes a whole Ogg Vorbis file (empty when it is not one).
std::vector<int16_t> DecodeOgg(const std::vector<uint8_t>& file, int* rate = nullptr,
                               int* channels = nullptr);
