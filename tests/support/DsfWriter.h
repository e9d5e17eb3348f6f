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

// One ID3v2 frame.
struct Id3Frame {
    std::string id;
    std::vector<uint8_t> data;  // the encoding byte and text of a text frame
    uint8_t flags2 = 0;         // second flag byte
};

// An ID3v2 tag of version 3 or 4 with the given frames and padding bytes.
std::vector<uint8_t> MakeId3(uint8_t version, const std::vector<Id3Frame>& frames, uint32_t padding = 0);

// A text frame's data: encoding byte then the text bytes.
std::vector<uint8_t> Id3Text(uint8_t encoding, const std::vector<uint8_t>& text);
std::vector<uint8_t> Bytes(const std::string& text);

}  // namespace testsupport
