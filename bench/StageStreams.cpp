/*
 * Makes the benchmark's two input files in a temporary folder. The DSF file is written directly
 * from a layout, while the FLAC file starts as generated noise in a WAVE file that the external
 * flac command encodes.
 */
#include "bench/StageStreams.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bytes/ByteOrder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DsfWriter.h"
#include "tests/support/WaveWriter.h"

namespace {

constexpr uint32_t kSeconds = 60;
constexpr uint32_t kDsd64Rate = 2822400;
constexpr uint32_t kPcmRate = 44100;

// Interleaved 16-bit stereo frames of low-passed noise: deterministic, and
// left to the encoder's prediction as music is, where silence would shrink
// to almost nothing.
std::vector<uint8_t> NoisePcm(uint32_t frames)
{
    std::vector<uint8_t> pcm(size_t{frames} * 4);
    // A fixed seed makes every run produce the same noise. It must not be zero, since the shifts
    // and XORs below would then yield zero forever.
    uint32_t state = 0x2545F491u;
    int32_t level[2] = {0, 0};
    uint8_t* out = pcm.data();
    for (uint32_t f = 0; f < frames; ++f) {
        for (int32_t& channel : level) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int32_t noise = static_cast<int16_t>(state >> 16);
            // Moves a quarter of the way towards the new noise value, which is the low-pass: from
            // 0 with noise 1000 the level becomes 250, then 437 if 1000 comes again. It never
            // passes the noise value, so it stays within 16 bits.
            channel += (noise - channel) / 4;
            platform::StoreLE16(out, static_cast<uint16_t>(channel));
            out += 2;
        }
    }
    return pcm;
}

}  // namespace

std::filesystem::path MakeDsd64Stream(const testsupport::TempDir& dir)
{
    testsupport::DsfLayout layout;
    // One bit per sample, hence the division by 8: 60 x 2822400 / 8 = 21,168,000 bytes for each
    // channel.
    layout.bytesPerChannel = uint64_t{kSeconds} * kDsd64Rate / 8;
    return dir.Write("dsd64.dsf", testsupport::MakeDsf(layout));
}

std::filesystem::path MakeFlacStream(const testsupport::TempDir& dir)
{
    const auto flac = testsupport::FindOnPath("flac");
    if (flac.empty())
        throw std::runtime_error("the flac command is not installed");
    const auto wave = dir.Write("noise.wav", testsupport::MakeWave(NoisePcm(kSeconds * kPcmRate), kPcmRate, 2, 16));
    const auto out = dir / "noise.flac";
    const testsupport::ProgramRun run =
        testsupport::RunProgram(flac, {"-s", "-f", "-o", out.string(), wave.string()}, dir.Path());
    if (!run.Succeeded())
        throw std::runtime_error("flac: " + run.Describe());
    // Only the encoded file is needed from here on.
    std::filesystem::remove(wave);
    return out;
}
