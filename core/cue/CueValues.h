#pragma once

#include <cstdint>
#include <string_view>

namespace cue {

// A decimal number at the start of a token: optional sign and digits; 0 when
// there are none. Saturates far beyond any track or index number.
int64_t ParseCueNumber(std::u16string_view token);

// A time mm:ss:ff in 1/75 second: minutes x 4500 + seconds x 75 + frames.
// The fields are separated by colons, so minutes may have any number of
// digits; each field is the decimal number at its start (0 when it has none
// or is missing). Saturates at the largest 32-bit signed value.
uint32_t ParseCueTime(std::u16string_view token);

}  // namespace cue
