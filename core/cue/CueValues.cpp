/*
 * Reads numbers and times from cue tokens without an error result: digits are read up to the first
 * other character, and large values are capped.
 */
#include "core/cue/CueValues.h"

#include <algorithm>
#include <limits>

namespace cue {
namespace {

// Low enough that the cap times 10 or times 4500 still fits in 64 bits.
constexpr uint64_t kSaturate = uint64_t{1} << 40;

// The digits at the start of text, saturating.
uint64_t LeadingDigits(std::u16string_view text)
{
    uint64_t value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = std::min(value * 10 + static_cast<uint64_t>(c - u'0'), kSaturate);
    }
    return value;
}

}  // namespace

int64_t ParseCueNumber(std::u16string_view token)
{
    bool negative = false;
    if (!token.empty() && (token[0] == u'+' || token[0] == u'-')) {
        negative = token[0] == u'-';
        token.remove_prefix(1);
    }
    const auto value = static_cast<int64_t>(LeadingDigits(token));
    return negative ? -value : value;
}

uint32_t ParseCueTime(std::u16string_view token)
{
    uint64_t fields[3] = {0, 0, 0};
    for (uint64_t& field : fields) {
        const size_t colon = token.find(u':');
        field = LeadingDigits(token.substr(0, colon));
        if (colon == std::u16string_view::npos)
            break;
        token.remove_prefix(colon + 1);
    }
    // 12:34:56 gives 54000 + 2550 + 56 = 56606. A lone "5" counts as minutes, seconds may exceed
    // 59, and a fourth field is ignored.
    const uint64_t time = fields[0] * 4500 + fields[1] * 75 + fields[2];
    return static_cast<uint32_t>(std::min<uint64_t>(time, std::numeric_limits<int32_t>::max()));
}

}  // namespace cue
