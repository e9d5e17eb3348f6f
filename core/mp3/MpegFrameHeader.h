#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace mp3 {

// MPEG versions as the source numbers them.
inline constexpr uint8_t kMpeg1 = 1;
inline constexpr uint8_t kMpeg2 = 2;
inline constexpr uint8_t kMpeg25 = 3;

inline constexpr uint8_t kChannelModeSingle = 3;
inline constexpr uint8_t kEmphasisReserved = 2;

// The shortest frame the walk over the stream accepts as one.
inline constexpr uint32_t kMinFrameLength = 21;

// The fields of a 4-byte MPEG audio frame header.
struct FrameHeader {
    uint8_t version = 0;      // kMpeg1, kMpeg2 or kMpeg25
    uint8_t layer = 0;        // 1, 2 or 3
    uint32_t bitrateKbps = 0; // 0 for free format and the forbidden index 15
    uint32_t sampleRate = 0;  // Hz
    uint8_t padding = 0;      // 0 or 1
    uint8_t channelMode = 0;  // kChannelModeSingle is one channel, the others two
    uint8_t emphasis = 0;

    uint16_t Channels() const { return channelMode == kChannelModeSingle ? 1 : 2; }
    // Layer I 384; Layer II 1152; Layer III 1152 for MPEG-1, 576 for the others.
    uint32_t SamplesPerFrame() const;
    // Bytes of the whole frame, header included; 0 without a bit rate. Layer I
    // counts in 4-byte slots, its padding being one slot.
    uint32_t FrameLength() const;
    // Bytes of Layer III side information that follow the header.
    uint32_t SideInfoSize() const;
    bool HasBitrate() const { return bitrateKbps != 0; }
};

// A header at the start of bytes (which must hold 4): sync, and version,
// layer and rate index not reserved. Bit rate, length and emphasis are not
// examined.
std::optional<FrameHeader> ParseFrameHeader(const uint8_t* bytes);

// A frame found by the walk over the stream: where its header starts.
struct FoundFrame {
    uint64_t offset = 0;
    FrameHeader header;
};

// The frame at pos, or at pos - 1 when the byte at pos is not 0xFF (a frame
// length one byte short of the truth): a header as ParseFrameHeader takes
// it, with a bit rate, a length of at least kMinFrameLength and emphasis not
// reserved. Reads only within data; pos must leave 4 bytes.
std::optional<FoundFrame> CheckFrameHeader(std::span<const uint8_t> data, uint64_t pos);

}  // namespace mp3
