#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Makes DSF files in memory: the three header chunks, sample data in groups
// of one block per channel (the last group padded with zero bytes), and an
// optional metadata chunk.
struct DsfLayout {
    uint32_t channels = 2;
    uint32_t frequency = 2822400;
    uint32_t bitsPerSample = 1;
    uint32_t blockSize = 4096;
    uint64_t bytesPerChannel = 4096;  // sample count = 8 x this
    // The stored byte of a channel at a byte index of its stream; the
    // default is DsdPatternByte.
    std::function<uint8_t(uint32_t, uint64_t)> byte;
    std::vector<uint8_t> metadata;  // appended after the data, offset written to the header
    // Cut the file to this many bytes when not 0.
    uint64_t truncateTo = 0;
};

std::vector<uint8_t> MakeDsf(const DsfLayout& layout);

// A string's bytes.
std::vector<uint8_t> Bytes(const std::string& text);

}  // namespace testsupport
