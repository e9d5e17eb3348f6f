/*
 * Writes a RIFF header and the given samples behind it, with the sizes worked out from the
 * samples.
 */
#include "tests/support/WaveWriter.h"

#include "tests/support/ByteWriter.h"

namespace testsupport {

std::vector<uint8_t> MakeWave(const std::vector<uint8_t>& samples, uint32_t rate, uint16_t channels, uint16_t bits)
{
    const auto size = static_cast<uint32_t>(samples.size());
    const auto blockAlign = static_cast<uint16_t>(channels * (bits / 8));
    ByteWriter w;
    w.Text("RIFF");
    // Counts what follows this field: "WAVE" 4, the format chunk 8 + 16, the data chunk's head 8,
    // then the samples.
    w.LE32(4 + 8 + 16 + 8 + size);
    w.Text("WAVEfmt ");
    w.LE32(16);
    w.LE16(1);
    w.LE16(channels);
    w.LE32(rate);
    w.LE32(rate * blockAlign);
    w.LE16(blockAlign);
    w.LE16(bits);
    w.Text("data");
    w.LE32(size);
    w.Append(samples);
    return w.Take();
}

std::vector<uint8_t> MakeSilentWave(uint32_t seconds, uint32_t rate)
{
    // Two channels of two bytes: one second at 8000 Hz takes 32000 bytes.
    return MakeWave(std::vector<uint8_t>(size_t{seconds} * rate * 4, 0), rate, 2, 16);
}

}  // namespace testsupport
