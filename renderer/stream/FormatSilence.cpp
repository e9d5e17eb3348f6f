/*
 * Picks the ALSA sample format for a stream's silence by container width alone; any width other
 * than 32 or 24 is treated as 16-bit.
 */
#include "renderer/stream/FormatSilence.h"

namespace dravel {

platform::alsa::PcmSilence SilenceOf(const PcmFormat& format)
{
    using platform::alsa::AlsaSampleFormat;
    AlsaSampleFormat sampleFormat = AlsaSampleFormat::S16LE;
    if (format.containerBits == 32)
        sampleFormat = AlsaSampleFormat::S32LE;
    else if (format.containerBits == 24)
        sampleFormat = AlsaSampleFormat::S24_3LE;
    return platform::alsa::PcmSilence(sampleFormat, format.channels);
}

}  // namespace dravel
