#include "WaveWriter.h"

#include "ByteWriter.h"

namespace testsupport {

std::vector<uint8_t> MakeSilentWave(uint32_t seconds, uint32_t rate)
{
    const uint32_t dataSize = seconds * rate * 4;
    ByteWriter w;
    w.Text("RIFF");
    w.LE32(4 + 8 + 16 + 8 + dataSize);
    w.Text("WAVEfmt ");
    w.LE32(16);
    w.LE16(1);
    w.LE16(2);
    w.LE32(rate);
    w.LE32(rate * 4);
    w.LE16(4);
    w.LE16(16);
    w.Text("data");
    w.LE32(dataSize);
    std::vector<uint8_t> bytes = w.Take();
    bytes.resize(bytes.size() + dataSize, 0);
    return bytes;
}

}  // namespace testsupport
