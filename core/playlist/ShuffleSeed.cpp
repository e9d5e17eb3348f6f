/*
 * Supplies shuffle seeds from an installed provider, or from the clock when the provider is empty.
 */
#include "core/playlist/ShuffleSeed.h"

#include <ctime>
#include <utility>

#include "core/playlist/PlaylistMutex.h"

namespace {

// Guarded by the play-list lock: shuffles run under it.
ShuffleSeedProvider& Provider()
{
    static ShuffleSeedProvider provider;
    return provider;
}

}  // namespace

void SetShuffleSeedProvider(ShuffleSeedProvider provider)
{
    PlaylistLock lock;
    Provider() = std::move(provider);
}

uint32_t NextShuffleSeed()
{
    // Taken again by callers that already hold it; it stays held while the provider runs.
    PlaylistLock lock;
    const ShuffleSeedProvider& provider = Provider();
    return provider ? provider() : CalendarTimeSeed();
}

uint32_t CalendarTimeSeed()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)));
}
