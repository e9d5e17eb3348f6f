#pragma once

#include <mutex>

// The play-list lock. It guards g_Playlist, g_PlayOrder and the play position
// and may be taken again by the thread that holds it, so an operation on the
// store can be called by code that already holds the lock.
//
// The lock itself lives for the whole process, so taking it is always safe;
// CPlaylistMutexRef only counts its users. The play list's mutex "exists"
// from the first CPlaylistMutexRef to the destruction of the last one (the
// main view, the main frame and the play thread each own one).
std::recursive_mutex& PlaylistMutex();

// One user of the play-list mutex, for the owner's lifetime.
class CPlaylistMutexRef {
public:
    CPlaylistMutexRef();
    ~CPlaylistMutexRef();

    CPlaylistMutexRef(const CPlaylistMutexRef&) = delete;
    CPlaylistMutexRef& operator=(const CPlaylistMutexRef&) = delete;
};

// Number of live CPlaylistMutexRef objects.
int PlaylistMutexRefCount();

// True while at least one CPlaylistMutexRef lives.
bool PlaylistMutexExists();

// Holds the play-list lock for its scope: for code that reads or changes
// g_Playlist, g_PlayOrder or the play position directly.
class PlaylistLock {
public:
    PlaylistLock() : m_lock(PlaylistMutex()) {}

    PlaylistLock(const PlaylistLock&) = delete;
    PlaylistLock& operator=(const PlaylistLock&) = delete;

private:
    std::lock_guard<std::recursive_mutex> m_lock;
};
