#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/source/MusicData.h"

namespace testsupport {

// What a range delivers: the blocks' sizes, their bytes in order, and the
// status that ended it. Every block goes back through FreeBuffer, which
// must accept it.
struct Drained {
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> bytes;
    int32_t status = 0;
};

inline Drained Drain(CMusicData& source, size_t maxBlocks = 100000)
{
    Drained out;
    for (size_t i = 0; i <= maxBlocks; ++i) {
        uint8_t* block = nullptr;
        uint32_t size = 0;
        out.status = source.Read(&block, &size);
        if (block != nullptr) {
            out.sizes.push_back(size);
            out.bytes.insert(out.bytes.end(), block, block + size);
            EXPECT_NE(source.FreeBuffer(block), 0);
        }
        if (out.status != MUSICDATA_OK)
            break;
    }
    return out;
}

// The description of a source's first track.
inline TrackInfo InfoOf(CMusicData& source)
{
    TrackInfo info;
    EXPECT_EQ(source.GetTrackInfo(0, &info), MUSICDATA_OK);
    return info;
}

}  // namespace testsupport
