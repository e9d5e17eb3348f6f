/*
 * Checks the answers a plain CMusicData gives by itself, and that its buffers can pass between
 * instances.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/source/MusicData.h"

TEST(MusicData, BaseBehaviour)
{
    CMusicData source;
    int32_t flag = -1;
    EXPECT_EQ(source.IsStreamable(&flag), MUSICDATA_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(source.IsStreamable(nullptr), MUSICDATA_ERR_PARAM);
    EXPECT_EQ(source.IsDSD(&flag), MUSICDATA_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(source.GetTypeInfo(), nullptr);
    // Both outputs start with values other than null and zero, so the checks prove that Read
    // clears them.
    uint8_t* data = reinterpret_cast<uint8_t*>(&flag);
    uint32_t size = 7;
    EXPECT_EQ(source.Read(&data, &size), MUSICDATA_OK);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);

    TrackInfo info;
    // Set beforehand to show that the base GetTrackInfo reports success without touching this
    // field.
    info.bFailed = 1;
    EXPECT_EQ(source.GetTrackInfo(0, &info), MUSICDATA_OK);
    EXPECT_EQ(info.bFailed, 1);
}

// Blocks are whole pages, cleared, and any source frees any block.
TEST(MusicData, BlocksAreFreedByAnySource)
{
    CMusicData a, b;
    uint8_t* block = a.AllocBuffer(10000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
    block[9999] = 1;
    // Nonzero means the block was freed; null is accepted and gives 0.
    EXPECT_NE(b.FreeBuffer(block), 0);
    EXPECT_EQ(b.FreeBuffer(nullptr), 0);
}
