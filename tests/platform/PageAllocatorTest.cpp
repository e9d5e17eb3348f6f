#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/memory/PageAllocator.h"

namespace {

using platform::AllocatePages;
using platform::FreePages;
using platform::PageSize;

std::size_t WholePages(std::size_t bytes)
{
    return (bytes + PageSize() - 1) / PageSize() * PageSize();
}

bool AllZero(const void* block, std::size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(block);
    return std::all_of(p, p + bytes, [](unsigned char b) { return b == 0; });
}

TEST(PageAllocator, PageSizeIsThePageSizeOfTheSystem)
{
    EXPECT_EQ(PageSize(), static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
}

// Every block starts on a page, is zero and is usable up to the end of its
// last whole page; it is freed once.
TEST(PageAllocator, GivesZeroedPageAlignedWholePages)
{
    const std::size_t page = PageSize();
    for (const std::size_t bytes : {std::size_t{1}, page - 1, page, page + 1, 3 * page + 7, std::size_t{1} << 22}) {
        SCOPED_TRACE(bytes);
        void* block = AllocatePages(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % page, 0u);
        const std::size_t usable = WholePages(bytes);
        EXPECT_TRUE(AllZero(block, usable));
        std::memset(block, 0xA5, usable);
        EXPECT_TRUE(FreePages(block));
        EXPECT_FALSE(FreePages(block)) << "freed twice";
    }
}

// Memory given back and handed out again is zero again.
TEST(PageAllocator, ReusedPagesComeBackZeroed)
{
    const std::size_t bytes = 8 * PageSize();
    for (int round = 0; round < 8; ++round) {
        void* block = AllocatePages(bytes);
        ASSERT_NE(block, nullptr);
        ASSERT_TRUE(AllZero(block, bytes)) << "round " << round;
        std::memset(block, 0xFF, bytes);
        ASSERT_TRUE(FreePages(block));
    }
}

TEST(PageAllocator, RefusesWhatItCannotServe)
{
    EXPECT_EQ(AllocatePages(0), nullptr);
    EXPECT_EQ(AllocatePages(SIZE_MAX), nullptr);
    EXPECT_EQ(AllocatePages(SIZE_MAX - PageSize() + 2), nullptr);
    EXPECT_EQ(AllocatePages(SIZE_MAX / 2), nullptr);
}

// Only the start of a live block frees it; anything else is refused and
// leaves live blocks alone.
TEST(PageAllocator, FreesOnlyLiveBlocks)
{
    EXPECT_FALSE(FreePages(nullptr));
    auto* block = static_cast<unsigned char*>(AllocatePages(2 * PageSize()));
    ASSERT_NE(block, nullptr);
    int onStack = 0;
    std::vector<unsigned char> onHeap(16);
    for (void* foreign : {static_cast<void*>(block + 1), static_cast<void*>(block + PageSize()),
                          static_cast<void*>(&onStack), static_cast<void*>(onHeap.data())})
        EXPECT_FALSE(FreePages(foreign));
    block[2 * PageSize() - 1] = 1;  // still mapped
    EXPECT_TRUE(FreePages(block));
}

// Blocks allocated on one thread are freed on another, while other threads
// allocate and free their own.
TEST(PageAllocator, AnyThreadFreesAnyBlock)
{
    constexpr int kThreads = 4;
    constexpr int kBlocks = 200;
    std::vector<std::vector<void*>> made(kThreads);
    std::vector<int> failures(kThreads, 0);
    {
        std::vector<std::jthread> makers;
        for (int t = 0; t < kThreads; ++t) {
            makers.emplace_back([&, t] {
                for (int i = 0; i < kBlocks; ++i) {
                    const std::size_t bytes = 1 + static_cast<std::size_t>(i % 5) * PageSize();
                    auto* block = static_cast<unsigned char*>(AllocatePages(bytes));
                    if (block == nullptr || !AllZero(block, bytes)) {
                        ++failures[t];
                        continue;
                    }
                    block[0] = static_cast<unsigned char>(t + 1);
                    made[t].push_back(block);
                }
            });
        }
    }
    // Each thread frees the blocks of the next one.
    {
        std::vector<std::jthread> freers;
        for (int t = 0; t < kThreads; ++t) {
            freers.emplace_back([&, t] {
                const int owner = (t + 1) % kThreads;
                for (void* block : made[owner]) {
                    if (*static_cast<unsigned char*>(block) != owner + 1 || !FreePages(block))
                        ++failures[t];
                }
            });
        }
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        EXPECT_EQ(made[t].size(), static_cast<std::size_t>(kBlocks));
    }
}

}  // namespace
