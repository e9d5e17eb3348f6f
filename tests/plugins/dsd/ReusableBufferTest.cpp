#include "plugins/dsd/ReusableBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

using morrow::ReusableBuffer;

// A block of the usual size keeps its memory from read to read; a larger
// one takes new memory, and Clear gives back only what is over the limit.
// A moved-from buffer is empty and takes memory afresh.
TEST(ReusableBuffer, KeepsItsMemoryUpToALimitAndMovesWhole)
{
    ReusableBuffer buffer;
    EXPECT_EQ(buffer.size(), 0u);
    ASSERT_TRUE(buffer.Resize(1000));
    uint8_t* const first = buffer.data();
    ASSERT_NE(first, nullptr);
    first[999] = 7;
    ASSERT_TRUE(buffer.Resize(10));
    EXPECT_EQ(buffer.data(), first);
    EXPECT_EQ(buffer.size(), 10u);
    ASSERT_TRUE(buffer.Resize(1000));
    EXPECT_EQ(buffer.data(), first);
    EXPECT_EQ(buffer.data()[999], 7);  // not cleared

    buffer.Clear(4096);
    EXPECT_EQ(buffer.size(), 0u);
    ASSERT_TRUE(buffer.Resize(1000));
    EXPECT_EQ(buffer.data(), first);
    buffer.Clear(100);
    ASSERT_TRUE(buffer.Resize(1000));
    EXPECT_NE(buffer.data(), nullptr);

    ReusableBuffer moved = std::move(buffer);
    EXPECT_EQ(moved.size(), 1000u);
    EXPECT_EQ(buffer.size(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from state is what is tested
    ASSERT_TRUE(buffer.Resize(16));
    EXPECT_NE(buffer.data(), nullptr);
    buffer = std::move(moved);
    EXPECT_EQ(buffer.size(), 1000u);
    ASSERT_TRUE(moved.Resize(8));  // NOLINT(bugprone-use-after-move)
    EXPECT_NE(moved.data(), nullptr);
}

}  // namespace
