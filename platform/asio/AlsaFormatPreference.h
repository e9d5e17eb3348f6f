#pragma once

#include <array>
#include <optional>
#include <span>

#include "platform/alsa/AlsaSampleFormat.h"
#include "platform/alsa/PcmCapabilities.h"

namespace platform::asio {

// The PCM formats in the order the ALSA driver prefers them when a device
// offers several: the widest sample first.
inline constexpr std::array<alsa::AlsaSampleFormat, 3> kPcmFormatPreference = {
    alsa::AlsaSampleFormat::S32LE, alsa::AlsaSampleFormat::S24_3LE, alsa::AlsaSampleFormat::S16LE,
};

// The native DSD formats in the order the ALSA driver prefers them when a
// device offers several: the widest word first.
inline constexpr std::array<alsa::AlsaSampleFormat, 5> kDsdFormatPreference = {
    alsa::AlsaSampleFormat::DsdU32LE, alsa::AlsaSampleFormat::DsdU32BE, alsa::AlsaSampleFormat::DsdU16LE,
    alsa::AlsaSampleFormat::DsdU16BE, alsa::AlsaSampleFormat::DsdU8,
};

// The first format of a preference list that the device offers; none when
// it offers none of them.
inline std::optional<alsa::AlsaSampleFormat> FirstOffered(std::span<const alsa::AlsaSampleFormat> preference,
                                                          const alsa::PcmCapabilities& offered)
{
    for (const alsa::AlsaSampleFormat format : preference) {
        if (offered.Offers(format))
            return format;
    }
    return std::nullopt;
}

}  // namespace platform::asio
