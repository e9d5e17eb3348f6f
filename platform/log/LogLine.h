#pragma once

#include <string>
#include <string_view>

namespace platform::log {

// The pieces every diagnostic line is made of.

// The time now, UTC, to the microsecond: "2024-05-01T12:00:00.123456Z".
std::string LogTimestamp();

// Appends UTF-8 text with every control character turned into a space, so
// that a line stays one line.
void AppendPrintable(std::string& line, std::string_view text);

}  // namespace platform::log
