#include "core/playlist/ShuffledOrder.h"

#include <cstddef>

#include "core/playlist/ShuffleRandom.h"

std::vector<int> MakeShuffledOrder(int count, int first, uint32_t seed)
{
    if (count <= 0)
        return {};
    if (first < -1)
        first = -1;
    if (first >= count)
        first = 0;

    constexpr int kFree = -1;
    std::vector<int> order(static_cast<std::size_t>(count), kFree);
    ShuffleRandom random(seed);
    if (first != -1)
        order[0] = first;

    // Every entry placed leaves at least one free place for the next one, so
    // the step-back probe ends within `count` steps.
    int cursor = 0;
    for (int entry = 0; entry < count; ++entry) {
        if (entry == first)
            continue;
        cursor += random.Next() % count;
        if (cursor >= count)
            cursor -= count;
        for (int probes = 0; order[static_cast<std::size_t>(cursor)] != kFree && probes < count; ++probes)
            cursor = cursor == 0 ? count - 1 : cursor - 1;
        order[static_cast<std::size_t>(cursor)] = entry;
    }
    return order;
}
