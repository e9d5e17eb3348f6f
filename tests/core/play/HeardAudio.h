#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace playtest {

// A stretch of the heard audio: every frame of a track from frame `from` up
// to `frames`, or (cut) a run of those that may be empty.
struct Heard {
    uint32_t track;
    uint32_t frames;
    bool whole;
    uint32_t from = 0;
};

// The words of a channel as runs of consecutive frames, for a failure message.
std::string Describe(const std::vector<uint32_t>& words);

// Whether the audio words of a channel are the stretches in order and
// nothing else.
::testing::AssertionResult HeardInOrder(const std::vector<uint32_t>& words, const std::vector<Heard>& stretches,
                                        uint32_t channel);

}  // namespace playtest
