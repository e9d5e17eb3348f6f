#pragma once

#include <cstddef>

namespace platform {

// Blocks of whole pages straight from the system (anonymous mmap), in place
// of the virtual-memory allocator the audio blocks were designed around. A
// block is read/write, zero-filled unless asked otherwise, starts on a page
// boundary and covers bytes rounded up to whole pages. The mapping is
// charged against the system's commit limit when it is made (no
// MAP_NORESERVE), and its pages are brought in at once, so that audio code
// does not take one page fault after another while it writes a block.
// Freed blocks are kept for reuse up to a limit.
//
// Any thread may free a block that another thread allocated. The allocator
// remembers every live block and its size, so FreePages needs only the
// address and refuses (false) what it did not hand out or has already
// released.

// The system's page size in bytes.
std::size_t PageSize();

// What a new block holds.
enum class PageFill {
    Zeroed,      // zero bytes, as fresh pages
    Unspecified  // whatever a reused block held: for a caller that writes it all
};

// A new block of at least bytes; null for 0 bytes and on failure. Never throws.
void* AllocatePages(std::size_t bytes, PageFill fill = PageFill::Zeroed) noexcept;

// Releases a block from AllocatePages. False for null, for an address that
// is not a live block, and if the system refuses. Never throws.
bool FreePages(void* block) noexcept;

}  // namespace platform
