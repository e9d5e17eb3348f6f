#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/memory/PageAllocator.h"

namespace platform {

// Gives a block back to the page allocator.
struct PageBlockFree {
    void operator()(uint8_t* block) const noexcept { FreePages(block); }
};

// A block of page memory (AllocatePages) and its owner: the block goes back
// to the allocator when the owner goes, on every way out. It is the one type
// for a block that changes hands: sources make their blocks as PageBlocks,
// the audio they hand out travels as one, and queues of blocks hold them.
// The byte count is not part of it; it travels beside the block.
//
// Where an interface passes blocks as raw pointers (a source's Read and
// ReadAll, a queue shared with a real-time callback), the raw pointer is
// owned by whoever holds it last, and the PageBlock is made or let go at
// the edge:
//
//     platform::PageBlock block = platform::AllocatePageBlock(bytes);
//     if (!block)
//         return kOutOfMemory;
//     ...                         // every early return frees the block
//     *data = block.release();    // the caller owns it now
//
//     platform::PageBlock taken(data);  // a raw block received: owned again
//
// A container of PageBlocks (std::deque<platform::PageBlock>) frees what it
// holds when it is cleared or goes. Freeing calls only FreePages, which any
// thread may do and which never throws, so a PageBlock may go on any thread.
using PageBlock = std::unique_ptr<uint8_t[], PageBlockFree>;

// A new block of at least bytes, as AllocatePages makes it; empty for 0 bytes
// and when the memory cannot be had. Never throws.
inline PageBlock AllocatePageBlock(std::size_t bytes, PageFill fill = PageFill::Zeroed) noexcept
{
    return PageBlock(static_cast<uint8_t*>(AllocatePages(bytes, fill)));
}

}  // namespace platform
