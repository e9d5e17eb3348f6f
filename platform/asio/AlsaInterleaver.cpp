#include "platform/asio/AlsaInterleaver.h"

#include <cstring>

namespace platform::asio {

AlsaInterleaver::AlsaInterleaver(alsa::AlsaSampleFormat format, uint32_t alsaChannels, uint32_t halfSamples)
    : m_format(format),
      m_channels(alsaChannels),
      m_halfFrames(IsDsd(format) ? halfSamples / (8 * WordBytes(format)) : halfSamples)
{
}

bool AlsaInterleaver::IsValidHalf(alsa::AlsaSampleFormat format, uint32_t halfSamples)
{
    if (halfSamples == 0)
        return false;
    return !IsDsd(format) || halfSamples % (8 * WordBytes(format)) == 0;
}

ASIOSampleType AlsaInterleaver::HostSampleType(alsa::AlsaSampleFormat format)
{
    if (IsDsd(format))
        return ASIOSTDSDInt8MSB1;
    switch (WordBytes(format)) {
    case 2:
        return ASIOSTInt16LSB;
    case 3:
        return ASIOSTInt24LSB;
    default:
        return ASIOSTInt32LSB;
    }
}

std::size_t AlsaInterleaver::ChannelHalfBytes(alsa::AlsaSampleFormat format, uint32_t halfSamples)
{
    return IsDsd(format) ? halfSamples / 8 : std::size_t{halfSamples} * WordBytes(format);
}

void AlsaInterleaver::Interleave(std::span<const uint8_t* const> sources, uint8_t* out) const
{
    const uint32_t word = WordBytes(m_format);
    const bool reversed = IsDsd(m_format) && !IsBigEndian(m_format);
    const uint8_t silence = SilenceByte(m_format);
    for (uint32_t c = 0; c < m_channels; ++c) {
        const uint8_t* source = c < sources.size() ? sources[c] : nullptr;
        uint8_t* dest = out + std::size_t{c} * word;
        const std::size_t stride = FrameBytes();
        for (uint32_t f = 0; f < m_halfFrames; ++f, dest += stride) {
            if (source == nullptr) {
                std::memset(dest, silence, word);
                continue;
            }
            const uint8_t* in = source + std::size_t{f} * word;
            if (!reversed) {
                // PCM samples arrive little-endian at the device's width
                // already; big-endian DSD words keep the bytes in time order.
                std::memcpy(dest, in, word);
            } else {
                for (uint32_t k = 0; k < word; ++k)
                    dest[k] = in[word - 1 - k];
            }
        }
    }
}

void AlsaInterleaver::FillSilence(uint8_t* out, std::size_t frames) const
{
    std::memset(out, SilenceByte(m_format), frames * FrameBytes());
}

}  // namespace platform::asio
