#pragma once

#include <string_view>

namespace platform::log {

// The core's log of rare events worth knowing after the fact (an underrun,
// a write error recovered, a format refused). Off unless the environment
// variable ZV_LOG is "1" when the log is first used; then every event is one
// line, "<UTC time> <source> <event>", on standard error, or appended to the
// file that ZV_LOG_FILE names (standard error when that file cannot be
// opened). An event that is off costs one test. Every function here may be
// called from any thread and never throws.

bool CoreLogEnabled() noexcept;

// source names the writer ("alsa"), event says what happened.
void CoreLog(std::string_view source, std::string_view event) noexcept;

// Reads ZV_LOG and ZV_LOG_FILE. The first use of the log does this on its
// own, once; tests call it again after changing the environment.
void ReadCoreLogSettings() noexcept;

}  // namespace platform::log
