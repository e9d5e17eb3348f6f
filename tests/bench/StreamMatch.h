#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/bench/ExpectedStream.h"

namespace benchtest {

// Silence of the mode: a zero word; a DoP word of DSD silence or a zero
// word (a driver's lead-in); a DSD idle byte (either bit order).
bool IsSilentFrame(const uint8_t* frame, const StreamLayout& layout);

// Where silence may stand between the entries' frames.
enum class Joins {
    Gapless,         // nowhere: each entry starts on the frame after the one before
    BetweenEntries,  // between one entry and the next
    Anywhere,        // between any two frames (an output that ran dry)
};

// The stream, in the expected list's layout, holds after leading silence
// every entry's frames once and in order, with silence only where joins
// allows it, then only silence. It may end at most endMayBeShortBy frames
// before the last entry does. DoP words are compared without their marker
// byte.
testing::AssertionResult HoldsEntriesInOrder(const std::vector<uint8_t>& stream, const ExpectedList& expected,
                                             Joins joins, size_t endMayBeShortBy = 0);

// The marker byte of every DoP word of each channel alternates between 0x05
// and 0xFA; words that are all zero (a driver's lead-in of silence) are
// passed over.
testing::AssertionResult DopMarkersAlternate(const std::vector<uint8_t>& stream, const StreamLayout& layout);

}  // namespace benchtest
