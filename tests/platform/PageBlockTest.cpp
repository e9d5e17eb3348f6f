#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/memory/PageAllocator.h"
#include "platform/memory/PageBlock.h"

namespace {

using platform::AllocatePageBlock;
using platform::PageBlock;

constexpr std::size_t kBytes = 3000;

struct OwnershipCase {
    const char* name;
    // Makes blocks and lets its PageBlocks go; returns the address of the
    // block watched.
    uint8_t* (*act)();
    bool live;  // whether the watched block is still allocated afterwards
};

void PrintTo(const OwnershipCase& c, std::ostream* out)
{
    *out << c.name;
}

const OwnershipCase kOwnershipCases[] = {
    {"FreedWhenItsOwnerGoes",
     [] {
         const PageBlock block = AllocatePageBlock(kBytes);
         return block.get();
     },
     false},
    {"KeptWhenReleased", [] { return AllocatePageBlock(kBytes).release(); }, true},
    {"ARawBlockTakenIsFreed",
     [] {
         auto* raw = static_cast<uint8_t*>(platform::AllocatePages(kBytes));
         const PageBlock taken(raw);
         return raw;
     },
     false},
    {"FreedWhenReplaced",
     [] {
         PageBlock block = AllocatePageBlock(kBytes);
         uint8_t* first = block.get();
         block = AllocatePageBlock(kBytes);
         EXPECT_FALSE(platform::FreePages(first)) << "the first block is still allocated";
         return block.release();
     },
     true},
    {"FreedOnceByTheOwnerItMovedTo",
     [] {
         PageBlock from = AllocatePageBlock(kBytes);
         const PageBlock to(std::move(from));
         EXPECT_EQ(from, nullptr);
         return to.get();
     },
     false},
};

class PageBlockOwnership : public ::testing::TestWithParam<OwnershipCase> {};

// A block goes back to the allocator exactly when its last owner lets it go;
// FreePages refuses a block it has taken back already.
TEST_P(PageBlockOwnership, GoesBackToTheAllocatorWithItsOwner)
{
    uint8_t* watched = GetParam().act();
    ASSERT_NE(watched, nullptr);
    EXPECT_EQ(platform::FreePages(watched), GetParam().live);
}

INSTANTIATE_TEST_SUITE_P(Steps, PageBlockOwnership, ::testing::ValuesIn(kOwnershipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A new block is a page block as AllocatePages makes it; none for 0 bytes or
// a size that cannot be had.
TEST(PageBlockAllocation, IsAZeroedPageBlockOrNothing)
{
    const PageBlock block = AllocatePageBlock(kBytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % platform::PageSize(), 0u);
    EXPECT_TRUE(std::all_of(block.get(), block.get() + kBytes, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(AllocatePageBlock(0), nullptr);
    EXPECT_EQ(AllocatePageBlock(SIZE_MAX), nullptr);
}

}  // namespace
