#pragma once

#include <cstdint>

#include "platform/memory/PageBlock.h"

// One block of decoded audio on its way from a source's loader to the
// output engine's feeder; a block without data ends a track.
struct LoaderBlock {
    platform::PageBlock data;
    uint32_t size = 0;

    bool EndsTrack() const { return data == nullptr; }
};
