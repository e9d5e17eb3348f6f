#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// A canonical WAVE file of integer PCM: the 44-byte header and the samples.
std::vector<uint8_t> MakeWave(const std::vector<uint8_t>& samples, uint32_t rate, uint16_t channels,
                              uint16_t bits);

// A canonical 16-bit stereo WAVE file of whole seconds of silence.
std::vector<uint8_t> MakeSilentWave(uint32_t seconds, uint32_t rate = 8000);

}  // namespace testsupport
