#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/bench/ExpectedStream.h"

namespace benchtest {

// The frames an ALSA "file" device wrote in raw format, deviceChannels
// sample words of 4 bytes each (S32_LE, or DSD_U32_LE in native DSD mode,
// whose earliest byte is the word's top byte), turned into the layout of the
// benchmark's capture file for the first layout.channels channels. The
// channels beyond those must hold only silence; a failure says where not.
testing::AssertionResult CaptureLayoutOfAlsaFile(const std::vector<uint8_t>& raw, uint32_t deviceChannels,
                                                 const StreamLayout& layout, std::vector<uint8_t>& stream);

// The outputs (at most 8) the host kit's driver of that name offers; 0 when
// it cannot be loaded.
uint32_t FileDeviceChannels(const std::string& driverName);

}  // namespace benchtest
