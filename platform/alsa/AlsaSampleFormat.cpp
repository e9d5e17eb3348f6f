/*
 * Maps the players' sample formats to ALSA's values and to what a writer needs to lay out words
 * and silence. The functions keep no state. In the switches the last group of cases breaks to the
 * return below, so a format added to the enum but not to them would count as DSD, with 4-byte
 * words and S32_LE as its ALSA value.
 */
#include "platform/alsa/AlsaSampleFormat.h"

#include <alsa/asoundlib.h>

namespace platform::alsa {

bool IsDsd(AlsaSampleFormat format)
{
    switch (format) {
    case AlsaSampleFormat::S32LE:
    case AlsaSampleFormat::S24_3LE:
    case AlsaSampleFormat::S16LE:
        return false;
    case AlsaSampleFormat::DsdU32LE:
    case AlsaSampleFormat::DsdU32BE:
    case AlsaSampleFormat::DsdU16LE:
    case AlsaSampleFormat::DsdU16BE:
    case AlsaSampleFormat::DsdU8:
        break;
    }
    return true;
}

uint32_t WordBytes(AlsaSampleFormat format)
{
    switch (format) {
    case AlsaSampleFormat::DsdU8:
        return 1;
    case AlsaSampleFormat::S16LE:
    case AlsaSampleFormat::DsdU16LE:
    case AlsaSampleFormat::DsdU16BE:
        return 2;
    case AlsaSampleFormat::S24_3LE:
        return 3;
    case AlsaSampleFormat::S32LE:
    case AlsaSampleFormat::DsdU32LE:
    case AlsaSampleFormat::DsdU32BE:
        break;
    }
    return 4;
}

// DsdU8 counts as big-endian: its single byte is the word's top byte, so the earliest DSD byte
// comes first in memory.
bool IsBigEndian(AlsaSampleFormat format)
{
    return format == AlsaSampleFormat::DsdU32BE || format == AlsaSampleFormat::DsdU16BE ||
           format == AlsaSampleFormat::DsdU8;
}

uint8_t SilenceByte(AlsaSampleFormat format)
{
    return IsDsd(format) ? 0x69 : 0x00;
}

const char* FormatName(AlsaSampleFormat format)
{
    // AlsaFormatValue answers a plain int, hence the cast. The string belongs to ALSA and must not
    // be freed.
    return snd_pcm_format_name(static_cast<snd_pcm_format_t>(AlsaFormatValue(format)));
}

int AlsaFormatValue(AlsaSampleFormat format)
{
    switch (format) {
    case AlsaSampleFormat::DsdU32LE:
        return SND_PCM_FORMAT_DSD_U32_LE;
    case AlsaSampleFormat::DsdU32BE:
        return SND_PCM_FORMAT_DSD_U32_BE;
    case AlsaSampleFormat::DsdU16LE:
        return SND_PCM_FORMAT_DSD_U16_LE;
    case AlsaSampleFormat::DsdU16BE:
        return SND_PCM_FORMAT_DSD_U16_BE;
    case AlsaSampleFormat::DsdU8:
        return SND_PCM_FORMAT_DSD_U8;
    case AlsaSampleFormat::S24_3LE:
        return SND_PCM_FORMAT_S24_3LE;
    case AlsaSampleFormat::S16LE:
        return SND_PCM_FORMAT_S16_LE;
    case AlsaSampleFormat::S32LE:
        break;
    }
    return SND_PCM_FORMAT_S32_LE;
}

}  // namespace platform::alsa
