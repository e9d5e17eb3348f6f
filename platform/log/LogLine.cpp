/*
 * Builds the time stamp and the one-line text that log lines are joined from.
 */
#include "platform/log/LogLine.h"

#include <cstdio>
#include <ctime>

namespace platform::log {

std::string LogTimestamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    // Cut, not rounded: 123456789 ns gives ".123456Z".
    std::snprintf(text + length, sizeof text - length, ".%06ldZ", static_cast<long>(now.tv_nsec / 1000));
    return text;
}

void AppendPrintable(std::string& line, std::string_view text)
{
    // Without the cast, UTF-8 bytes from 0x80 up would be negative in a signed char and become
    // spaces.
    for (const char c : text)
        line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
}

}  // namespace platform::log
