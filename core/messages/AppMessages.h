#pragma once

#include <cstdint>

// Numbers of the messages between the player's threads. Commands go to the
// play thread's queue; reports go to the main window.
inline constexpr uint32_t WM_APP_BASE = 32768;

// Commands to the play thread.
inline constexpr uint32_t WM_APP_PLAY = 32871;        // entry index, user flag
inline constexpr uint32_t WM_APP_SEEK = 32872;        // seconds from the start of the track, 0
inline constexpr uint32_t WM_APP_STOP = 32873;        // echoed in WM_APP_PLAY_STOPPED
inline constexpr uint32_t WM_APP_PAUSE = 32874;       // 1, 0
inline constexpr uint32_t WM_APP_PREV = 32875;        // user flag, 0
inline constexpr uint32_t WM_APP_NEXT = 32876;        // user flag, 0

// Reports to the main window.
inline constexpr uint32_t WM_APP_PLAY_STARTED = 32880;   // TrackStartedInfo*, 0
inline constexpr uint32_t WM_APP_PLAY_STOPPED = 32881;   // the stop request's parameters
inline constexpr uint32_t WM_APP_PLAY_STATE = 32882;     // 1 playing, 0 paused
inline constexpr uint32_t WM_APP_POSITION = 32883;       // elapsed seconds, engine's second count
inline constexpr uint32_t WM_APP_LOAD_PROGRESS = 32884;  // percent loaded

// Engine to play thread, and further commands.
inline constexpr uint32_t WM_APP_TRACK_END = 32885;         // 0 queued stream plays, 1 ended or refused
inline constexpr uint32_t WM_APP_DEVICE_CHANGED = 32886;    // 0, 0
inline constexpr uint32_t WM_APP_SHUFFLE = 32887;           // 1 on, 0 off
inline constexpr uint32_t WM_APP_REPEAT = 32888;            // REPEAT_OFF, REPEAT_TITLE, REPEAT_PLAYLIST
inline constexpr uint32_t WM_APP_PLAYLIST_CHANGED = 32889;  // 0, 0

// Inside the user interface.
inline constexpr uint32_t WM_APP_LIST_MOVE = 32890;   // insert index, 0
inline constexpr uint32_t WM_APP_SHOW_ERROR = 32891;  // heap copy of the text, 0

// Carried by WM_APP_PLAY_STARTED; the receiver deletes it.
struct TrackStartedInfo {
    int lengthSeconds;  // (nLength + 74) / 75
    int entryIndex;     // index into the play list
    int userFlag;       // 1 when the listener asked for this entry
};

// Whole seconds of a length in 1/75 second, as the display shows them.
inline constexpr int LengthSeconds(uint32_t length75)
{
    return static_cast<int>((uint64_t{length75} + 74) / 75);
}
