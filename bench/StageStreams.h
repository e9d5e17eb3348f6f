#pragma once

#include <filesystem>

#include "tests/support/TempDir.h"

// The streams the stage benchmark plays, a minute each, written into a
// folder. Both throw std::runtime_error when a file cannot be made.

// DSD64 stereo as a DSF file.
std::filesystem::path MakeDsd64Stream(const testsupport::TempDir& dir);

// 16-bit 44.1 kHz stereo noise as a FLAC file, encoded by the flac command.
std::filesystem::path MakeFlacStream(const testsupport::TempDir& dir);
