#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/mp3/MpegFrameHeader.h"

namespace mp3 {

// What a Xing or Info header in the first frame tells of the stream.
struct XingHeader {
    std::optional<uint32_t> frames;  // flag bit 0
    std::optional<uint32_t> bytes;   // flag bit 1
};

// The Xing/Info header of the first frame, whose header is first: the id
// "Xing" or "Info" right after the side information, then a 32-bit
// big-endian flags word, the frame count when flag bit 0 is set and the byte
// count when flag bit 1 is set. A field that would lie past the end of the
// data counts as absent. None when the frame does not pass the header check
// or carries no such id.
std::optional<XingHeader> ParseXingHeader(std::span<const uint8_t> data);

}  // namespace mp3
