#pragma once

#include <algorithm>
#include <vector>

#include "platform/alsa/AlsaSampleFormat.h"

namespace platform::alsa {

// What a PCM offers for interleaved playback.
struct PcmCapabilities {
    std::vector<AlsaSampleFormat> formats;  // those of kAlsaSampleFormats it takes, in that order
    unsigned channelsMin = 0;
    unsigned channelsMax = 0;

    bool Offers(AlsaSampleFormat format) const
    {
        return std::find(formats.begin(), formats.end(), format) != formats.end();
    }
};

}  // namespace platform::alsa
