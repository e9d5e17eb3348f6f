/*
 * Interleaves the host's per-channel halves into ALSA frames and writes silent frames. The
 * constructor fixes the format, channel count and frames per half, and nothing changes them
 * afterwards. The member Interleave derives byte order and silence from the format, then hands
 * over to a template built for the word width, which takes a stereo shortcut or works channel by
 * channel. The static functions give the sample type and sizes the host's halves must have.
 */
#include "platform/asio/AlsaInterleaver.h"

#include <cstring>

namespace platform::asio {

// The division drops a partial DSD word, so halfSamples should satisfy IsValidHalf first. With
// 4-byte words, 4096 DSD samples make 4096 / 32 = 128 frames.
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
    // A DSD half must fill whole words: 48 samples suit 2-byte words (48 % 16 = 0) but not 4-byte
    // ones (48 % 32 = 16).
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
    // DSD packs eight samples a byte whatever the word width, so 4096 samples take 512 bytes; 2048
    // samples of 3-byte PCM take 6144.
    return IsDsd(format) ? halfSamples / 8 : std::size_t{halfSamples} * WordBytes(format);
}

namespace {

// One channel's words into every stride-th word of out, at a width known
// when compiled, so that each copy is a plain load and store.
template <uint32_t Word>
void CopyChannel(const uint8_t* in, uint8_t* out, uint32_t frames, std::size_t stride)
{
    for (uint32_t f = 0; f < frames; ++f, in += Word, out += stride)
        std::memcpy(out, in, Word);
}

// Both channels of a stereo device at once: the common case.
template <uint32_t Word>
void InterleavePair(const uint8_t* left, const uint8_t* right, uint8_t* out, uint32_t frames)
{
    for (uint32_t f = 0; f < frames; ++f, left += Word, right += Word, out += 2 * Word) {
        std::memcpy(out, left, Word);
        std::memcpy(out + Word, right, Word);
    }
}

// Reverses the bytes inside each word, so that the earliest DSD byte lands in the most significant
// place of a little-endian word: bytes 0 1 2 3 go out as 3 2 1 0.
template <uint32_t Word>
void CopyChannelReversed(const uint8_t* in, uint8_t* out, uint32_t frames, std::size_t stride)
{
    for (uint32_t f = 0; f < frames; ++f, in += Word, out += stride)
        for (uint32_t k = 0; k < Word; ++k)
            out[k] = in[Word - 1 - k];
}

template <uint32_t Word>
void Interleave(std::span<const uint8_t* const> sources, uint8_t* out, uint32_t channels, uint32_t frames,
                bool reversed, uint8_t silence)
{
    const std::size_t stride = std::size_t{channels} * Word;
    if (channels == 2 && !reversed && sources.size() >= 2 && sources[0] != nullptr && sources[1] != nullptr) {
        InterleavePair<Word>(sources[0], sources[1], out, frames);
        return;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        // Channels beyond the end of sources count as null and get silence; their bytes must still
        // be written, or out would keep its old contents there.
        const uint8_t* source = c < sources.size() ? sources[c] : nullptr;
        uint8_t* dest = out + std::size_t{c} * Word;
        if (source == nullptr) {
            for (uint32_t f = 0; f < frames; ++f, dest += stride)
                std::memset(dest, silence, Word);
        } else if (reversed) {
            CopyChannelReversed<Word>(source, dest, frames, stride);
        } else {
            // PCM samples arrive little-endian at the device's width
            // already; big-endian DSD words keep the bytes in time order.
            CopyChannel<Word>(source, dest, frames, stride);
        }
    }
}

}  // namespace

void AlsaInterleaver::Interleave(std::span<const uint8_t* const> sources, uint8_t* out) const
{
    // For one-byte words the reversal changes nothing, whichever way this comes out.
    const bool reversed = IsDsd(m_format) && !IsBigEndian(m_format);
    const uint8_t silence = SilenceByte(m_format);
    switch (WordBytes(m_format)) {
    case 1:
        // The qualified name is needed because the member Interleave hides the template inside
        // this function.
        platform::asio::Interleave<1>(sources, out, m_channels, m_halfFrames, reversed, silence);
        break;
    case 2:
        platform::asio::Interleave<2>(sources, out, m_channels, m_halfFrames, reversed, silence);
        break;
    case 3:
        platform::asio::Interleave<3>(sources, out, m_channels, m_halfFrames, reversed, silence);
        break;
    default:
        platform::asio::Interleave<4>(sources, out, m_channels, m_halfFrames, reversed, silence);
        break;
    }
}

void AlsaInterleaver::FillSilence(uint8_t* out, std::size_t frames) const
{
    std::memset(out, SilenceByte(m_format), frames * FrameBytes());
}

}  // namespace platform::asio
