#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace benchtest {

// 16-bit samples at 44100 Hz, interleaved, little-endian (stereo unless
// said otherwise).
using Pcm16 = std::vector<uint8_t>;
// 8-bit stereo samples at 44100 Hz, interleaved, unsigned (128 is zero).
using Pcm8 = std::vector<uint8_t>;

// A canonical WAVE file: the 44-byte header and the samples (16 or 8 bits).
std::vector<uint8_t> WaveFile(const std::vector<uint8_t>& samples, uint16_t bits = 16, uint16_t channels = 2);

// frames of a pattern that tells files and positions apart and is never 0.
Pcm16 PatternPcm(uint32_t frames, uint32_t seed, uint32_t channels = 2);
// frames of an 8-bit pattern like PatternPcm's whose samples are never 128
// (zero).
Pcm8 PatternPcm8(uint32_t frames, uint32_t seed);
// The same audio in 16 bits: each sample s as (s - 128) << 8.
Pcm16 Widened(const Pcm8& samples);
// frames of a 16-bit stereo sine, for the MP3 encoder.
Pcm16 TonePcm(uint32_t frames);

// The files a play list is made of, one of each source type, in a folder of
// their own. Every file is a fraction of a second to two seconds long.
struct BenchFiles {
    testsupport::TempDir dir;
    std::filesystem::path dsf;   // DSD64 stereo, not a whole number of DSF blocks
    std::filesystem::path dff;   // DSD64 stereo, another pattern
    std::filesystem::path flac;  // flacPcm encoded by flac
    std::filesystem::path wav;   // wavPcm
    std::filesystem::path cue;   // two tracks over cueWav: 00:00:00 and 00:01:00
    std::filesystem::path cueWav;
    std::filesystem::path mp3;  // a tone encoded by lame
    std::filesystem::path wav8;   // wav8Pcm, 8 bits
    std::filesystem::path flac8;  // flac8Pcm encoded by flac, 8 bits
    std::filesystem::path wav8As16, flac8As16;  // Widened(wav8Pcm), Widened(flac8Pcm)
    // One channel each: wavMonoPcm; flacMonoPcm encoded by flac; DSD64.
    std::filesystem::path wavMono, flacMono, dsfMono;
    Pcm16 flacPcm, wavPcm, cuePcm;
    Pcm16 wavMonoPcm, flacMonoPcm;
    Pcm8 wav8Pcm, flac8Pcm;
};

// Makes the files; a tool that fails fails the current test.
void MakeBenchFiles(BenchFiles& files);

}  // namespace benchtest
