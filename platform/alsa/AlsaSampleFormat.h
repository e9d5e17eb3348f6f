#pragma once

#include <array>
#include <cstdint>

namespace platform::alsa {

// The ALSA sample formats the players use: little-endian PCM in 32-bit
// words, in packed 3-byte samples or in 16-bit samples, and the native DSD
// formats. (Our own names, so that headers need not include ALSA's.)
//
// A DSD format packs 1, 2 or 4 DSD bytes of one channel into one sample
// word. The bits of every byte are in time order from bit 7 down (ALSA's rule
// for all DSD formats), and the word's bytes are in time order from its most
// significant byte down: the earliest byte is the word's top byte. The
// word's byte order in memory then decides where that byte lands: first for
// the big-endian formats (and DSD_U8), last for the little-endian ones.
enum class AlsaSampleFormat {
    S32LE,
    S24_3LE,
    S16LE,
    DsdU32LE,
    DsdU32BE,
    DsdU16LE,
    DsdU16BE,
    DsdU8,
};

// Every format above, in that order.
inline constexpr std::array<AlsaSampleFormat, 8> kAlsaSampleFormats = {
    AlsaSampleFormat::S32LE,    AlsaSampleFormat::S24_3LE,  AlsaSampleFormat::S16LE,
    AlsaSampleFormat::DsdU32LE, AlsaSampleFormat::DsdU32BE, AlsaSampleFormat::DsdU16LE,
    AlsaSampleFormat::DsdU16BE, AlsaSampleFormat::DsdU8,
};

bool IsDsd(AlsaSampleFormat format);
// Bytes of one channel's sample word (4, 3 or 2 for PCM; 1, 2 or 4 DSD
// bytes).
uint32_t WordBytes(AlsaSampleFormat format);
// Whether the word is stored most significant byte first.
bool IsBigEndian(AlsaSampleFormat format);
// The byte that plays silence: 0 for PCM, the DSD idle pattern 0x69 for DSD.
uint8_t SilenceByte(AlsaSampleFormat format);
// The ALSA name ("S32_LE", "DSD_U32_LE", ...).
const char* FormatName(AlsaSampleFormat format);
// The value of ALSA's snd_pcm_format_t.
int AlsaFormatValue(AlsaSampleFormat format);

}  // namespace platform::alsa
