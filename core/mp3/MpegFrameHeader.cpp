/*
 * Decodes the four bytes of an MPEG audio frame header and derives the frame's measures from them.
 * ParseFrameHeader checks the bit fields and looks up bit rate and sample rate, and the
 * FrameHeader methods compute from what it stored. CheckFrameHeader adds the bounds check and
 * stricter tests for callers looking for a frame in a block of data.
 */
#include "core/mp3/MpegFrameHeader.h"

#include <array>

namespace mp3 {
namespace {

// kbit/s by bit-rate index; index 0 (free format) and 15 (forbidden) give 0.
constexpr std::array<uint16_t, 16> kMpeg1Layer1 = {0,   32,  64,  96,  128, 160, 192, 224,
                                                   256, 288, 320, 352, 384, 416, 448, 0};
constexpr std::array<uint16_t, 16> kMpeg1Layer2 = {0,   32,  48,  56,  64,  80,  96,  112,
                                                   128, 160, 192, 224, 256, 320, 384, 0};
constexpr std::array<uint16_t, 16> kMpeg1Layer3 = {0,   32,  40,  48,  56,  64,  80,  96,
                                                   112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::array<uint16_t, 16> kMpeg2Layer1 = {0,   32,  48,  56,  64,  80,  96,  112,
                                                   128, 144, 160, 176, 192, 224, 256, 0};
constexpr std::array<uint16_t, 16> kMpeg2Layer23 = {0,  8,  16, 24,  32,  40,  48,  56,
                                                    64, 80, 96, 112, 128, 144, 160, 0};

// Rates of MPEG-1; ParseFrameHeader halves them for MPEG-2 and quarters them for MPEG-2.5.
constexpr std::array<uint32_t, 3> kMpeg1Rates = {44100, 48000, 32000};

// The index must be below 16, which the four header bits ensure. MPEG-2 and 2.5 share their
// tables, and there Layers II and III share one as well.
uint32_t Bitrate(uint8_t version, uint8_t layer, unsigned index)
{
    if (version == kMpeg1) {
        if (layer == 1)
            return kMpeg1Layer1[index];
        if (layer == 2)
            return kMpeg1Layer2[index];
        return kMpeg1Layer3[index];
    }
    return layer == 1 ? kMpeg2Layer1[index] : kMpeg2Layer23[index];
}

}  // namespace

uint32_t FrameHeader::SamplesPerFrame() const
{
    if (layer == 1)
        return 384;
    if (layer == 2 || version == kMpeg1)
        return 1152;
    return 576;
}

uint32_t FrameHeader::FrameLength() const
{
    // Free format and the forbidden index have bit rate 0 and so no computable length.
    if (bitrateKbps == 0 || sampleRate == 0)
        return 0;
    const uint64_t bitsPerSecond = static_cast<uint64_t>(bitrateKbps) * 1000;
    if (layer == 1)
        return static_cast<uint32_t>((12 * bitsPerSecond / sampleRate + padding) * 4);
    // 1152 and 576 divide by 8 without remainder, giving 144 and 72. At 128 kbit/s and 44100 Hz,
    // 144 * 128000 / 44100 gives 417, plus the padding byte.
    return static_cast<uint32_t>(SamplesPerFrame() / 8 * bitsPerSecond / sampleRate + padding);
}

uint32_t FrameHeader::SideInfoSize() const
{
    // Every other mode, joint stereo and dual channel included, takes the two-channel size.
    const bool mono = channelMode == kChannelModeSingle;
    if (version == kMpeg1)
        return mono ? 17 : 32;
    return mono ? 9 : 17;
}

// The caller must provide four readable bytes. FF FB 90 00 gives MPEG-1, Layer III, bit-rate index
// 9 for 128 kbit/s, 44100 Hz, no padding and channel mode 0.
std::optional<FrameHeader> ParseFrameHeader(const uint8_t* bytes)
{
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const unsigned versionBits = (bytes[1] >> 3) & 3;
    const unsigned layerBits = (bytes[1] >> 1) & 3;
    const unsigned bitrateIndex = bytes[2] >> 4;
    const unsigned rateIndex = (bytes[2] >> 2) & 3;
    // These are the reserved values. Refusing rate index 3 also keeps the lookup in the
    // three-entry rate table within bounds.
    if (versionBits == 1 || layerBits == 0 || rateIndex == 3)
        return std::nullopt;

    FrameHeader h;
    h.version = versionBits == 3 ? kMpeg1 : versionBits == 2 ? kMpeg2 : kMpeg25;
    // The layer bits count downwards: 3 is Layer I, 1 is Layer III.
    h.layer = static_cast<uint8_t>(4 - layerBits);
    h.bitrateKbps = Bitrate(h.version, h.layer, bitrateIndex);
    h.sampleRate = kMpeg1Rates[rateIndex];
    if (h.version == kMpeg2)
        h.sampleRate /= 2;
    else if (h.version == kMpeg25)
        h.sampleRate /= 4;
    h.padding = (bytes[2] >> 1) & 1;
    h.channelMode = bytes[3] >> 6;
    h.emphasis = bytes[3] & 3;
    return h;
}

std::optional<FoundFrame> CheckFrameHeader(std::span<const uint8_t> data, uint64_t pos)
{
    // Comparing the remainder avoids an overflow of pos + 4. Four bytes from pos also cover a
    // header that starts one byte earlier.
    if (pos >= data.size() || data.size() - pos < 4)
        return std::nullopt;
    uint64_t at = pos;
    // When pos is not on an FF, it may be on the second byte of the sync, so the header is tried
    // from the byte before; at position 0 there is none.
    if (data[pos] != 0xFF) {
        if (pos == 0)
            return std::nullopt;
        at = pos - 1;
    }
    const auto header = ParseFrameHeader(data.data() + at);
    if (!header || header->FrameLength() < kMinFrameLength || header->emphasis == kEmphasisReserved)
        return std::nullopt;
    // Carries the position actually used, which may be pos - 1.
    return FoundFrame{at, *header};
}

}  // namespace mp3
