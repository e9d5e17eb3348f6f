#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// One ID3v2 frame.
struct Id3Frame {
    std::string id;
    std::vector<uint8_t> data;  // the encoding byte and text of a text frame
    uint8_t flags2 = 0;         // second flag byte
    // Written as the frame's size instead of the data's when set.
    std::optional<uint32_t> declaredSize = std::nullopt;
};

// A frame as a tag of version 3 (plain 32-bit size) or 4 (sync-safe size)
// holds it: id, size, two flag bytes, data.
std::vector<uint8_t> Id3FrameBytes(uint8_t version, const Id3Frame& frame);

// A tag of the given version around body bytes (frames, padding, anything):
// "ID3", version, revision 0, the flags byte, the body's sync-safe size (or
// declaredBody when set), the body.
std::vector<uint8_t> Id3Tag(uint8_t version, const std::vector<uint8_t>& body, uint8_t flags = 0,
                            std::optional<uint32_t> declaredBody = {});

// An ID3v2 tag of version 3 or 4 with the given frames and padding bytes.
std::vector<uint8_t> MakeId3(uint8_t version, const std::vector<Id3Frame>& frames, uint32_t padding = 0);

// A text frame's data: encoding byte then the text bytes.
std::vector<uint8_t> Id3Text(uint8_t encoding, const std::vector<uint8_t>& text);

}  // namespace testsupport
