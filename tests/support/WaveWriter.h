#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// A canonical 16-bit stereo WAVE file of whole seconds of silence.
std::vector<uint8_t> MakeSilentWave(uint32_t seconds, uint32_t rate = 8000);

}  // namespace testsupport
