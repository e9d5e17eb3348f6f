/*
 * Builds ID3v2 tags as bytes for tests, whole or with a false size: MakeId3 joins the frames of
 * Id3FrameBytes, pads them and has Id3Tag put the header in front.
 */
#include "tests/support/Id3Writer.h"

#include "tests/support/ByteWriter.h"

namespace testsupport {

std::vector<uint8_t> Id3FrameBytes(uint8_t version, const Id3Frame& frame)
{
    ByteWriter w;
    w.Text(frame.id);
    // A declared size changes the size field alone. The data still goes in whole, so a frame can
    // claim more or less than it holds.
    const uint32_t size = frame.declaredSize.value_or(static_cast<uint32_t>(frame.data.size()));
    if (version == 4)
        w.Syncsafe(size);
    else
        w.BE32(size);
    w.U8(0);
    w.U8(frame.flags2);
    w.Append(frame.data);
    return w.Take();
}

std::vector<uint8_t> Id3Tag(uint8_t version, const std::vector<uint8_t>& body, uint8_t flags,
                            std::optional<uint32_t> declaredBody)
{
    ByteWriter w;
    w.Text("ID3");
    w.U8(version);
    w.U8(0);
    w.U8(flags);
    w.Syncsafe(declaredBody.value_or(static_cast<uint32_t>(body.size())));
    w.Append(body);
    return w.Take();
}

std::vector<uint8_t> MakeId3(uint8_t version, const std::vector<Id3Frame>& frames, uint32_t padding)
{
    std::vector<uint8_t> body;
    for (const auto& f : frames) {
        const auto bytes = Id3FrameBytes(version, f);
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    // The padding is zeros, added before Id3Tag measures the body, so the tag's size counts it.
    body.resize(body.size() + padding, 0);
    return Id3Tag(version, body);
}

std::vector<uint8_t> Id3Text(uint8_t encoding, const std::vector<uint8_t>& text)
{
    std::vector<uint8_t> data{encoding};
    data.insert(data.end(), text.begin(), text.end());
    return data;
}

}  // namespace testsupport
