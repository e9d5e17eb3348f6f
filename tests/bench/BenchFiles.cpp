/*
 * Writes a set of audio files into one folder and keeps, for the lossless PCM ones, the samples
 * they were made from. MakeBenchFiles drives it all: the generators compute samples from frame,
 * channel and seed alone, so each run gives the same data, and WaveFile wraps them in a header.
 * WAV, DSF and DFF files are built in memory; FLAC and MP3 files come from command-line encoders
 * that RunTool runs on a WAV file written just before.
 */
#include "tests/bench/BenchFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/support/ChildProcess.h"
#include "tests/support/DffWriter.h"
#include "tests/support/DsdPattern.h"
#include "tests/support/DsfWriter.h"
#include "tests/support/WaveWriter.h"

namespace benchtest {
namespace {

constexpr uint32_t kRate = 44100;
// 44100 / 75 is 588 with no remainder, so cue positions fall on whole samples.
constexpr uint32_t kCdFrame = kRate / 75;  // samples a 1/75 s position holds

// Lengths that end part-way into the output engine's buffers and the
// sources' blocks.
constexpr uint32_t kFlacFrames = 30001;
constexpr uint32_t kWavFrames = 50003;
constexpr uint32_t kCueFrames = 150 * kCdFrame;  // two tracks of 75 CD frames
constexpr uint32_t kMp3Frames = kRate;
constexpr uint32_t kWav8Frames = 40009;
constexpr uint32_t kFlac8Frames = 30013;
// With DSF's blocks of 4096 bytes per channel, 21 blocks hold 86016 bytes and the last one 3988.
constexpr uint64_t kDsfBytesPerChannel = 90004;  // 21 DSF blocks and a part
constexpr uint64_t kDffBytesPerChannel = 70008;
constexpr uint32_t kWavMonoFrames = 40003;
constexpr uint32_t kFlacMonoFrames = 30007;
constexpr uint64_t kDsfMonoBytes = 60002;  // 14 DSF blocks and a part

// Appends the low byte first, as WAVE data needs: -2 is 0xFFFE and goes out as FE FF.
void PutSample(Pcm16& pcm, int16_t value)
{
    const auto v = static_cast<uint16_t>(value);
    pcm.push_back(static_cast<uint8_t>(v & 0xFF));
    pcm.push_back(static_cast<uint8_t>(v >> 8));
}

// Failures are noted without ending the test, and output is returned even then, so the path may
// name a file that does not exist.
std::filesystem::path RunTool(const std::string& tool, const std::vector<std::string>& arguments,
                              const std::filesystem::path& folder, const std::filesystem::path& output)
{
    const auto program = testsupport::FindOnPath(tool);
    if (program.empty()) {
        ADD_FAILURE() << tool << " is not installed";
        return output;
    }
    const testsupport::ProgramRun run = testsupport::RunProgram(program, arguments, folder);
    EXPECT_TRUE(run.Succeeded()) << tool << ": " << run.Describe();
    EXPECT_TRUE(std::filesystem::exists(output)) << output;
    return output;
}

// A word that tells a frame, a channel and a file apart.
uint32_t PatternHash(uint32_t frame, uint32_t channel, uint32_t seed)
{
    // Unsigned arithmetic wraps here by design. The shifts below bring high bits down into the low
    // ones, which matters because PatternPcm keeps only the low 16 bits.
    uint32_t x = frame * 0x9E3779B1u + channel * 0x85EBCA77u + seed * 0xC2B2AE3Du;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x;
}

}  // namespace

std::vector<uint8_t> WaveFile(const std::vector<uint8_t>& samples, uint16_t bits, uint16_t channels)
{
    return testsupport::MakeWave(samples, kRate, channels, bits);
}

Pcm16 PatternPcm(uint32_t frames, uint32_t seed, uint32_t channels)
{
    Pcm16 pcm;
    pcm.reserve(size_t{frames} * channels * 2);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            const auto v = static_cast<uint16_t>(PatternHash(f, c, seed));
            // No sample is ever 0, so a zero in a stream cannot have come from this pattern.
            PutSample(pcm, static_cast<int16_t>(v == 0 ? 1 : v));
        }
    }
    return pcm;
}

Pcm8 PatternPcm8(uint32_t frames, uint32_t seed)
{
    Pcm8 pcm;
    pcm.reserve(size_t{frames} * 2);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < 2; ++c) {
            const uint32_t x = PatternHash(f, c, seed);
            // One of the 255 values other than 128.
            const uint32_t k = (x >> 8) % 255;
            // Steps over 128, the zero level of unsigned 8-bit samples: k runs from 0 to 254, 127
            // stays 127, 128 becomes 129 and 254 becomes 255.
            pcm.push_back(static_cast<uint8_t>(k < 128 ? k : k + 1));
        }
    }
    return pcm;
}

// Turns unsigned 8-bit samples into signed 16-bit ones of the same level: 0 becomes -32768, 128
// becomes 0 and 255 becomes 32512, so the result always fits and its low byte is 0.
Pcm16 Widened(const Pcm8& samples)
{
    Pcm16 pcm;
    pcm.reserve(samples.size() * 2);
    for (const uint8_t s : samples)
        PutSample(pcm, static_cast<int16_t>((s - 128) * 256));
    return pcm;
}

// Stereo at 440 Hz, a sine on the left and a quieter cosine on the right. The channels differ in
// phase and peak, so a swap would show: the first frame is 0, 12000.
Pcm16 TonePcm(uint32_t frames)
{
    Pcm16 pcm;
    pcm.reserve(size_t{frames} * 4);
    for (uint32_t f = 0; f < frames; ++f) {
        const double t = 2.0 * std::numbers::pi * 440.0 * f / kRate;
        PutSample(pcm, static_cast<int16_t>(std::lround(16000.0 * std::sin(t))));
        PutSample(pcm, static_cast<int16_t>(std::lround(12000.0 * std::cos(t))));
    }
    return pcm;
}

// Needs files.dir to be usable already. Each PCM pattern has its own seed, 1 to 7, so that samples
// from one file do not pass for those of another.
void MakeBenchFiles(BenchFiles& files)
{
    const auto& dir = files.dir;

    testsupport::DsfLayout dsf;
    dsf.bytesPerChannel = kDsfBytesPerChannel;
    files.dsf = dir.Write("one.dsf", testsupport::MakeDsf(dsf));

    testsupport::DffLayout dff;
    dff.bytesPerChannel = kDffBytesPerChannel;
    // Byte 0 here is pattern byte 77777, while the mono DSF file below starts at 55555, so equal
    // positions in the two ask for different pattern bytes.
    dff.byte = [](uint32_t channel, uint64_t index) { return testsupport::DsdPatternByte(channel, index + 77777); };
    files.dff = dir.Write("two.dff", testsupport::MakeDff(dff));

    files.flacPcm = PatternPcm(kFlacFrames, 1);
    const auto flacSource = dir.Write("flac-source.wav", WaveFile(files.flacPcm));
    // The -f lets flac replace an output file that already exists.
    files.flac = RunTool("flac", {"-s", "-f", "-o", (dir / "three.flac").string(), flacSource.string()}, dir.Path(),
                         dir / "three.flac");

    files.wavPcm = PatternPcm(kWavFrames, 2);
    files.wav = dir.Write("four.wav", WaveFile(files.wavPcm));

    files.cuePcm = PatternPcm(kCueFrames, 3);
    files.cueWav = dir.Write("album.wav", WaveFile(files.cuePcm));
    // The FILE name must match the WAV written above. Track 2 starts at 00:01:00, which is 75 CD
    // frames or sample 44100, exactly half of cuePcm.
    const std::string sheet =
        "PERFORMER \"Bench\"\r\nFILE \"album.wav\" WAVE\r\n"
        "  TRACK 01 AUDIO\r\n    TITLE \"First\"\r\n    INDEX 01 00:00:00\r\n"
        "  TRACK 02 AUDIO\r\n    TITLE \"Second\"\r\n    INDEX 01 00:01:00\r\n";
    files.cue = dir.Write("album.cue", {sheet.begin(), sheet.end()});

    // No samples are kept for this one: MP3 is lossy, so the decoded sound would not equal its
    // source.
    const auto mp3Source = dir.Write("mp3-source.wav", WaveFile(TonePcm(kMp3Frames)));
    files.mp3 = RunTool("lame", {"--quiet", mp3Source.string(), (dir / "five.mp3").string()}, dir.Path(),
                        dir / "five.mp3");

    files.wav8Pcm = PatternPcm8(kWav8Frames, 4);
    files.wav8 = dir.Write("six-8bit.wav", WaveFile(files.wav8Pcm, 8));
    // The same sound as the 8-bit file, frame for frame, in 16 bits.
    files.wav8As16 = dir.Write("six-16bit.wav", WaveFile(Widened(files.wav8Pcm)));

    files.flac8Pcm = PatternPcm8(kFlac8Frames, 5);
    const auto flac8Source = dir.Write("flac8-source.wav", WaveFile(files.flac8Pcm, 8));
    files.flac8 = RunTool("flac", {"-s", "-f", "-o", (dir / "seven-8bit.flac").string(), flac8Source.string()},
                          dir.Path(), dir / "seven-8bit.flac");
    files.flac8As16 = dir.Write("seven-16bit.wav", WaveFile(Widened(files.flac8Pcm)));

    files.wavMonoPcm = PatternPcm(kWavMonoFrames, 6, 1);
    // The channel count goes to both calls, since the header must agree with how the samples were
    // laid out.
    files.wavMono = dir.Write("eight-mono.wav", WaveFile(files.wavMonoPcm, 16, 1));

    files.flacMonoPcm = PatternPcm(kFlacMonoFrames, 7, 1);
    const auto flacMonoSource = dir.Write("flac-mono-source.wav", WaveFile(files.flacMonoPcm, 16, 1));
    files.flacMono = RunTool("flac", {"-s", "-f", "-o", (dir / "nine-mono.flac").string(), flacMonoSource.string()},
                             dir.Path(), dir / "nine-mono.flac");

    testsupport::DsfLayout dsfMono;
    dsfMono.channels = 1;
    dsfMono.bytesPerChannel = kDsfMonoBytes;
    dsfMono.byte = [](uint32_t channel, uint64_t index) { return testsupport::DsdPatternByte(channel, index + 55555); };
    files.dsfMono = dir.Write("ten-mono.dsf", testsupport::MakeDsf(dsfMono));
}

}  // namespace benchtest
