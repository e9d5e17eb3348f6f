#pragma once

#include <map>
#include <string>

#include "tests/support/TempDir.h"

// A two-channel ALSA null device that takes exactly two channels, as a
// stereo DAC does, named in a driver list of its own.
inline constexpr const char* kNullDeviceName = "Zarn Null";

// Writes the ALSA configuration and the driver list into dir; returns the
// environment variables that point a player at them.
std::map<std::string, std::string> WriteNullDevice(const testsupport::TempDir& dir);
