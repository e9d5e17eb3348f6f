#include "platform/alsa/PcmSilence.h"

#include <cstring>

#include "platform/dsd/DsdPacking.h"

namespace platform::alsa {

PcmSilence::PcmSilence(AlsaSampleFormat format, unsigned channels) : m_format(format), m_channels(channels)
{
}

bool PcmSilence::CanCarryDop() const
{
    return m_format == AlsaSampleFormat::S32LE || m_format == AlsaSampleFormat::S24_3LE;
}

std::size_t PcmSilence::FrameBytes() const
{
    return std::size_t{m_channels} * WordBytes(m_format);
}

void PcmSilence::Fill(uint8_t* out, std::size_t frames, const uint8_t* next, bool dop) const
{
    const std::size_t frameBytes = FrameBytes();
    std::memset(out, SilenceByte(m_format), frames * frameBytes);
    if (!dop || !CanCarryDop())
        return;
    // A little-endian word: the marker on top, two idle bytes under it and
    // zeros below (the upper three bytes of the 32-bit DoP word).
    const std::size_t word = WordBytes(m_format);
    for (unsigned c = 0; c < m_channels; ++c) {
        const std::size_t top = c * word + word - 1;
        // The marker of word i goes on alternating into the next frame's:
        // the word just before it takes the other marker.
        const uint64_t nextPhase = next != nullptr && next[top] == dsd::kDopMarkerB ? 1 : 0;
        const uint64_t firstPhase = next != nullptr ? nextPhase + frames : 0;
        uint8_t* w = out + c * word;
        for (std::size_t i = 0; i < frames; ++i, w += frameBytes) {
            w[word - 3] = dsd::kIdleByte;
            w[word - 2] = dsd::kIdleByte;
            w[word - 1] = dsd::DopMarker(firstPhase + i);
        }
    }
}

}  // namespace platform::alsa
