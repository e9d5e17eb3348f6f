#pragma once

#include <cstdint>
#include <memory>

#include "platform/memory/PageAllocator.h"

namespace platform {

struct PageBlockFree {
    void operator()(uint8_t* block) const { FreePages(block); }
};

// A block of page memory owned until it is released to a caller.
using PageBlock = std::unique_ptr<uint8_t[], PageBlockFree>;

}  // namespace platform
