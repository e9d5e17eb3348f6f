#pragma once

#include <cstdint>
#include <string>

#include "platform/asio/AsioTypes.h"
#include "renderer/backend/PcmBackend.h"

namespace dravel {

// The sample type reported for a format that no ASIO sample type describes.
inline constexpr ASIOSampleType ASIOSTLastEntry = 41;

// The most channels and the highest rate a stream is opened with; anything
// beyond is refused before the device is asked.
inline constexpr int32_t kMaxStreamChannels = 32;
inline constexpr int32_t kMaxStreamRate = 1536000;

// Chooses the format the device is opened with in exclusive use: the first
// that the device takes of 32-bit words with 32 significant bits, 32-bit
// words with 24, 24-bit samples, 16-bit samples, at exactly the channel count
// and rate. True with the format in *out; false with *out untouched when none
// is taken, or when the channel count or rate is out of range (then the
// device is not asked).
bool NegotiateExclusiveFormat(IPcmBackend& backend, const std::string& device, int32_t channels, int32_t rate,
                              PcmFormat* out);

// The ASIO sample type of the host's channel buffers for a stream format:
// 16 -> ASIOSTInt16LSB, 24 -> ASIOSTInt24LSB, 32 with 24 or 32 significant
// bits -> ASIOSTInt32LSB (the sample in the upper bits of each word),
// anything else ASIOSTLastEntry.
ASIOSampleType GetAsioSampleType(const PcmFormat& format);

}  // namespace dravel
