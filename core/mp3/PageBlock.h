#pragma once

#include <cstdint>
#include <memory>

#include "platform/memory/PageAllocator.h"

namespace mp3 {

struct PageBlockFree {
    void operator()(uint8_t* block) const { platform::FreePages(block); }
};

// A block of page memory owned until it is released to a caller.
using PageBlock = std::unique_ptr<uint8_t[], PageBlockFree>;

}  // namespace mp3
