/*
 * Measures the near-silence at either end of a PCM block by stepping inward four bytes at a time;
 * the caller does the cutting.
 */
#include "core/mp3/SilenceTrim.h"

#include "platform/bytes/ByteOrder.h"

namespace mp3 {
namespace {

constexpr size_t kUnitBytes = 4;

bool SilentSample(const uint8_t* p)
{
    const int value = static_cast<int16_t>(platform::LoadLE16(p));
    return value > -kSilenceLevel && value < kSilenceLevel;
}

bool SilentUnit(const uint8_t* unit)
{
    return SilentSample(unit) && SilentSample(unit + 2);
}

}  // namespace

size_t LeadingSilenceBytes(const uint8_t* block, size_t size)
{
    size_t dropped = 0;
    // Needing two whole units keeps the last one: 12 silent bytes drop 8 and leave 4. A block
    // under 8 bytes drops nothing.
    while (size - dropped >= 2 * kUnitBytes && SilentUnit(block + dropped))
        dropped += kUnitBytes;
    return dropped;
}

size_t TrailingSilenceBytes(const uint8_t* block, size_t size)
{
    size_t dropped = 0;
    while (size - dropped >= 2 * kUnitBytes && SilentUnit(block + size - dropped - kUnitBytes))
        dropped += kUnitBytes;
    return dropped;
}

}  // namespace mp3
