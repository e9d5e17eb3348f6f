#include "tests/support/DsfWriter.h"

#include "tests/support/ByteWriter.h"
#include "tests/support/DsdPattern.h"

namespace testsupport {

std::vector<uint8_t> MakeDsf(const DsfLayout& layout)
{
    const uint64_t block = layout.blockSize == 0 ? 4096 : layout.blockSize;
    const uint64_t groups = (layout.bytesPerChannel + block - 1) / block;
    const uint64_t dataBytes = groups * block * layout.channels;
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

std::vector<uint8_t> MakeId3(uint8_t version, const std::vector<Id3Frame>& frames, uint32_t padding)
{
    ByteWriter body;
    for (const auto& f : frames) {
        body.Text(f.id);
        const auto n = static_cast<uint32_t>(f.data.size());
        if (version == 4)
            body.Syncsafe(n);
        else
            body.BE32(n);
        body.U8(0);
        body.U8(f.flags2);
        body.Append(f.data);
    }
    for (uint32_t i = 0; i < padding; ++i)
        body.U8(0);

    ByteWriter w;
    w.Text("ID3");
    w.U8(version);
    w.U8(0);
    w.U8(0);
    w.Syncsafe(static_cast<uint32_t>(body.Size()));
    w.Append(body.Take());
    return w.Take();
}

std::vector<uint8_t> Id3Text(uint8_t encoding, const std::vector<uint8_t>& text)
{
    std::vector<uint8_t> data{encoding};
    data.insert(data.end(), text.begin(), text.end());
    return data;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

}  // namespace testsupport
