/*
 * Hands out one process-wide recursive lock, and separately keeps an atomic count of its users
 * that never affects the lock's lifetime.
 */
#include "core/playlist/PlaylistMutex.h"

#include <atomic>

namespace {

std::atomic<int> g_nPlaylistMutexRefs{0};

}  // namespace

std::recursive_mutex& PlaylistMutex()
{
    // Built on the first call, which C++ makes thread-safe.
    static std::recursive_mutex mutex;
    return mutex;
}

CPlaylistMutexRef::CPlaylistMutexRef()
{
    g_nPlaylistMutexRefs.fetch_add(1);
}

CPlaylistMutexRef::~CPlaylistMutexRef()
{
    g_nPlaylistMutexRefs.fetch_sub(1);
}

int PlaylistMutexRefCount()
{
    return g_nPlaylistMutexRefs.load();
}

bool PlaylistMutexExists()
{
    return g_nPlaylistMutexRefs.load() > 0;
}
