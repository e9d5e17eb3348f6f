#pragma once

#include <cstdint>

namespace platform::asio {

// The buffer sizes the ALSA driver offers, in ASIO samples (frames for PCM,
// DSD bits per channel for DSD).
struct AsioBufferSizes {
    int32_t minSize;
    int32_t maxSize;
    int32_t preferredSize;
    int32_t granularity;  // -1: powers of two from minSize to maxSize
};

// For a rate in ASIO samples a second: the preferred size is the smallest
// power of two that lasts at least 40 ms (so 40 to 80 ms a half: 2048 at
// 44.1 and 48 kHz, 131072 at DSD64), long enough that the buffer switch and
// the write of each half cost little beside the samples; the driver takes
// any power of two from a quarter of it to eight times it. A rate that is
// not positive counts as 44100.
AsioBufferSizes ChooseBufferSizes(double rate);

bool IsOfferedBufferSize(const AsioBufferSizes& sizes, int32_t size);

}  // namespace platform::asio
