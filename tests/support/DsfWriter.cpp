/*
 * Builds a DSF file in memory, computing the sizes and the metadata offset first because the
 * header announces them before the data is written.
 */
#include "tests/support/DsfWriter.h"

#include "tests/support/ByteWriter.h"
#include "tests/support/DsdPattern.h"

namespace testsupport {

std::vector<uint8_t> MakeDsf(const DsfLayout& layout)
{
    // Zero would divide by zero below, so the data uses 4096 then, while the header still stores
    // the 0.
    const uint64_t block = layout.blockSize == 0 ? 4096 : layout.blockSize;
    // Rounds up: 5000 bytes in 4096-byte blocks take 2 groups, which is 16384 data bytes for
    // stereo.
    const uint64_t groups = (layout.bytesPerChannel + block - 1) / block;
    const uint64_t dataBytes = groups * block * layout.channels;
    // 92 is the three headers together, 28 + 52 + 12.
    const uint64_t metadataOffset = layout.metadata.empty() ? 0 : 92 + dataBytes;
    const uint64_t total = 92 + dataBytes + layout.metadata.size();

    ByteWriter w;
    w.Text("DSD ");
    w.LE64(28);
    w.LE64(total);
    w.LE64(metadataOffset);
    w.Text("fmt ");
    w.LE64(52);
    w.LE32(1);  // format version
    w.LE32(0);  // raw DSD
    w.LE32(layout.channels == 1 ? 1 : 2);
    w.LE32(layout.channels);
    w.LE32(layout.frequency);
    w.LE32(layout.bitsPerSample);
    w.LE64(layout.bytesPerChannel * 8);
    w.LE32(layout.blockSize);
    w.LE32(0);
    w.Text("data");
    // The chunk size includes its own 12-byte header.
    w.LE64(12 + dataBytes);

    const auto byte = layout.byte ? layout.byte : DsdPatternByte;
    for (uint64_t g = 0; g < groups; ++g) {
        for (uint32_t c = 0; c < layout.channels; ++c) {
            for (uint64_t i = 0; i < block; ++i) {
                const uint64_t index = g * block + i;
                w.U8(index < layout.bytesPerChannel ? byte(c, index) : 0);
            }
        }
    }
    w.Append(layout.metadata);
    auto bytes = w.Take();
    if (layout.truncateTo != 0 && layout.truncateTo < bytes.size())
        bytes.resize(layout.truncateTo);
    return bytes;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

}  // namespace testsupport
