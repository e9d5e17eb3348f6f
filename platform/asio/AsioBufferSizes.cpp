/*
 * Works out the power-of-two buffer sizes for a rate and tests a host's size against them.
 */
#include "platform/asio/AsioBufferSizes.h"

#include <cmath>

namespace platform::asio {

AsioBufferSizes ChooseBufferSizes(double rate)
{
    constexpr double kShortestHalf = 0.040;  // seconds
    constexpr int32_t kSmallestPreferred = 64;
    constexpr int32_t kLargestPreferred = 1 << 22;
    // The negated comparison also catches NaN.
    if (!(rate > 0.0) || !std::isfinite(rate))
        rate = 44100.0;
    int32_t preferred = kSmallestPreferred;
    while (preferred < kLargestPreferred && preferred < rate * kShortestHalf)
        preferred *= 2;
    // At 48000 the target is 1920, giving 512, 16384 and 2048. At the cap, 4194304 x 8 still fits
    // int32_t.
    return {preferred / 4, preferred * 8, preferred, -1};
}

bool IsOfferedBufferSize(const AsioBufferSizes& sizes, int32_t size)
{
    const bool powerOfTwo = size > 0 && (size & (size - 1)) == 0;
    return powerOfTwo && size >= sizes.minSize && size <= sizes.maxSize;
}

}  // namespace platform::asio
