#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/alsa/AlsaSampleFormat.h"
#include "platform/asio/AsioTypes.h"

namespace platform::asio {

// Turns the host's half-buffers, one per channel, into the interleaved frames
// of one ALSA write.
//
// The host's halves hold samples of the device's own width, so that PCM is
// copied byte for byte: ASIOSTInt32LSB words for S32LE (4 bytes a sample),
// ASIOSTInt24LSB for S24_3LE (3 bytes), ASIOSTInt16LSB for S16LE (2 bytes);
// or for the DSD formats ASIOSTDSDInt8MSB1 bytes (8 DSD samples a byte, the
// earliest byte first, the earliest bit in bit 7). A half of n ASIO samples
// is n ALSA frames for PCM and n / (8 x word bytes) frames for DSD.
class AlsaInterleaver {
public:
    // halfSamples: ASIO samples per half; for DSD a multiple of 8 x the word
    // bytes (see IsValidHalf).
    AlsaInterleaver(alsa::AlsaSampleFormat format, uint32_t alsaChannels, uint32_t halfSamples);

    static bool IsValidHalf(alsa::AlsaSampleFormat format, uint32_t halfSamples);
    // The sample type of the host's halves for an ALSA format.
    static ASIOSampleType HostSampleType(alsa::AlsaSampleFormat format);
    // Bytes of one channel's host half.
    static std::size_t ChannelHalfBytes(alsa::AlsaSampleFormat format, uint32_t halfSamples);

    alsa::AlsaSampleFormat Format() const { return m_format; }
    uint32_t Channels() const { return m_channels; }
    uint32_t HalfFrames() const { return m_halfFrames; }
    std::size_t FrameBytes() const { return std::size_t{m_channels} * WordBytes(m_format); }
    std::size_t HalfBytes() const { return FrameBytes() * m_halfFrames; }

    // sources holds one entry per ALSA channel: that channel's host half, or
    // null for a channel the host has no buffer for (it plays silence).
    // out takes HalfBytes() bytes.
    void Interleave(std::span<const uint8_t* const> sources, uint8_t* out) const;
    // Silence over frames whole frames.
    void FillSilence(uint8_t* out, std::size_t frames) const;

private:
    alsa::AlsaSampleFormat m_format;
    uint32_t m_channels;
    uint32_t m_halfFrames;
};

}  // namespace platform::asio
