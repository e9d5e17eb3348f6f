#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Makes DSDIFF files in memory: FRM8 with FVER, PROP (FS, CHNL, CMPR), the
// byte-interleaved "DSD " chunk (or a "DST " chunk) and a DIIN chunk with
// the artist and title.
struct DffLayout {
    uint32_t channels = 2;
    uint32_t frequency = 2822400;
    uint64_t bytesPerChannel = 64;
    // The byte of a channel at a byte index of its stream; the default is
    // DsdPatternByte.
    std::function<uint8_t(uint32_t, uint64_t)> byte;
    std::string compression = "DSD ";
    bool dst = false;            // a "DST " chunk instead of sample data
    std::string title;           // DITI, none when empty
    std::string artist;          // DIAR, none when empty
    bool infoBeforeData = false; // DIIN before the sample data instead of after
    uint64_t truncateTo = 0;     // cut the file to this many bytes when not 0
};

std::vector<uint8_t> MakeDff(const DffLayout& layout);

// One chunk: id, big-endian 64-bit size, data and a pad byte for odd sizes.
std::vector<uint8_t> DffChunk(const std::string& id, const std::vector<uint8_t>& data);

}  // namespace testsupport
