#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

namespace benchtest {

// 16-bit stereo samples at 44100 Hz, interleaved, little-endian.
using Pcm16 = std::vector<uint8_t>;

// A canonical WAVE file: the 44-byte header and the samples.
std::vector<uint8_t> WaveFile(const Pcm16& samples);

// frames of a pattern that tells files and positions apart and is never 0.
Pcm16 PatternPcm(uint32_t frames, uint32_t seed);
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
    Pcm16 flacPcm, wavPcm, cuePcm;
};

// Makes the files; a tool that fails fails the current test.
void MakeBenchFiles(BenchFiles& files);

// The first path of program on PATH, or empty.
std::filesystem::path FindOnPath(const std::string& program);

}  // namespace benchtest
