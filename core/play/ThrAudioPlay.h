#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "core/globals/AppServices.h"
#include "core/output/OutputEngine.h"
#include "core/output/OutputEngineHost.h"
#include "core/output/OutputLimits.h"
#include "core/play/LoaderBlockQueues.h"
#include "core/play/LoaderTurnQueue.h"
#include "core/play/MusicDataSlot.h"
#include "core/playlist/PlaylistMutex.h"
#include "core/playlist/PlaylistStore.h"
#include "platform/threads/Event.h"
#include "platform/threads/MainWindowPoster.h"
#include "platform/threads/MessageQueue.h"

inline constexpr int PLAY_STOPPED = 0;
inline constexpr int PLAY_PLAYING = 1;
inline constexpr int PLAY_PAUSED = 2;

inline constexpr int REPEAT_OFF = 0;
inline constexpr int REPEAT_TITLE = 1;
inline constexpr int REPEAT_PLAYLIST = 2;

inline constexpr int READ_MODE_RAM = 0;
inline constexpr int READ_MODE_STREAM = 2;

// The play thread: carries out every transport command, owns the output
// engine and the two source slots with their loader threads, keeps the next
// entry read ahead for a change without a gap, and tells the main window
// what it does. Commands arrive as posted messages.
class CThrAudioPlay : public IOutputEngineHost {
public:
    CThrAudioPlay(platform::IMainWindowPoster& mainWindow, IAppErrorManager& errors,
                  SourceFactory factory = CreateMusicDataSource);
    ~CThrAudioPlay() override;
    CThrAudioPlay(const CThrAudioPlay&) = delete;
    CThrAudioPlay& operator=(const CThrAudioPlay&) = delete;

    // Starts the thread (its engine opens the device named by g_strDeviceName).
    void Start();
    bool PostThreadMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Asks the thread to end and waits for it.
    void QuitAndJoin();

    // Set by the view before Play, Seek, Previous and Next; cleared here.
    std::atomic<int> m_bBusy{0};
    int PlayState() const { return m_playStateSeen.load(); }
    int CurrentEntry() const { return m_entrySeen.load(); }
    // No loader runs and no loader block waits for the feeder: everything
    // read so far has gone to the engine.
    bool LoadersIdle();
    // No message waits or is being handled, and the loaders are idle: the
    // engine has everything it will get until something new happens.
    bool Settled() { return m_unhandledMessages.load() == 0 && LoadersIdle(); }
    // The engine, while the thread runs (for tests and the benchmark).
    CAsioOutputEngine* Engine() const { return m_pEngine.get(); }

    // IOutputEngineHost: the engine's feeder and messages.
    void PostToPlayThread(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    std::optional<LoaderBlock> PopLoaderBlock(int slot) override;
    void ReportError(const std::u16string& text) override;

    // Where a loader stands on its way to its turn to read: about to ask for
    // it, made to wait for it, holding it.
    enum class LoaderTurnStep { Asking, Waiting, Taken };

protected:
    // Called on a loader's thread at each step towards its turn, with the
    // path of the entry it reads; tests hold a loader back here.
    virtual void OnLoaderTurnStep(const std::u16string& /*entryPath*/, LoaderTurnStep /*step*/) {}

private:
    struct Loader {
        std::thread thread;
        std::atomic<bool> stop{false};
        platform::Event ready{platform::EventReset::Manual};
        // The playback it reads for: a skip it asks for is dropped once the
        // play thread has moved on to another.
        intptr_t generation = 0;
        // Its place in the line for the turn to read.
        LoaderTurnQueue::Place place = 0;
        // The status of a read that failed before any audio, else 0.
        std::atomic<int32_t> failedBeforeAudio{0};
    };

    void Run();
    void InitInstance();
    void ExitInstance();
    // Handles a message; a command taken out of the queue while it waited
    // comes back to be handled next.
    std::optional<platform::Message> Dispatch(const platform::Message& m);

    std::optional<platform::Message> PlayEntry(int entry, int userFlag, bool backward);
    std::optional<platform::Message> OnSeek(int seconds);
    void OnStop(uintptr_t wParam, intptr_t lParam);
    void OnPauseResume();
    // Starts output of the playing slot's stream, or only sets it up when
    // paused. The engine reports a failure; what follows it is posted here:
    // a format the device refuses ends the entry as a track end does, an
    // unusable device or a driver that does not start ends the playback.
    StartResult StartOutput(bool paused, double rate);
    // Pauses or resumes output and takes the state it is in; output that
    // ended (the driver did not start again) ends the playback.
    void PauseOrResume();
    std::optional<platform::Message> OnPrevious(int userFlag);
    std::optional<platform::Message> OnNext(int userFlag);
    std::optional<platform::Message> OnTrackEnd(uintptr_t wParam);
    void OnDeviceChanged();
    void OnShuffle(int shuffle);
    void RefreshReadAhead();
    // Stops output and the loaders and throws away what they had queued: the
    // playback ends, and what they said about it is dropped. With keepSlots
    // the engine and the thread stay on the slots they played from (a seek);
    // else both begin again at slot 0.
    void EndPlayback(bool keepSlots);
    // Output and loaders were stopped: what they said about the playback
    // that ended is dropped, and a new playback begins.
    void BeginNewPlayback();
    // A loader's skip for a playback that has ended since.
    bool IsStaleSkip(const platform::Message& m) const;
    // Whether a slot holds the play-list entry now at index entry.
    bool SlotHoldsEntry(int slot, int entry);
    void MarkFailedEntries(const MusicDataSlot& slot);

    // Opens an entry into the slot m_nNextOpenSlot names. A failure is
    // reported only when report is set (the entry's own turn).
    bool OpenEntry(int entry, bool report = true);
    void StartLoader();
    // Joins a slot's loader and throws away what it queued.
    void StopLoader(int slot);
    void StopLoaders();
    // Queues a block (or a track end) for the feeder and wakes it.
    void PushBlock(int slot, LoaderBlock block);
    void LoaderThread(Loader& loader, int slot);
    // Waits until the loader of the current slot is ready, or a stop,
    // previous or next command arrives (handed back; a pause is dropped).
    std::optional<platform::Message> WaitForLoader();
    void DescribeSlot(int slot, int next, int streamable);
    bool ShouldReadAhead() const;
    bool ReadAhead();
    void PostTrackStarted(uint32_t length75, int entry, int userFlag);
    void SetPlayState(int state);

    platform::IMainWindowPoster& m_mainWindow;
    IAppErrorManager& m_errors;
    SourceFactory m_factory;
    platform::MessageQueue m_queue;
    std::thread m_thread;

    int m_nPlayState = PLAY_STOPPED;
    std::atomic<int> m_playStateSeen{PLAY_STOPPED};
    int m_nEntry = 0;
    std::atomic<int> m_entrySeen{0};
    std::unique_ptr<CPlaylistMutexRef> m_pPlaylistRef;
    std::unique_ptr<CAsioOutputEngine> m_pEngine;
    int m_nRepeatMode = REPEAT_OFF;
    std::atomic<int> m_nCurrentSlot{0};
    std::atomic<int> m_nReadMode{READ_MODE_STREAM};
    std::array<std::unique_ptr<MusicDataSlot>, kStreamSlots> m_pSlots;
    std::array<std::unique_ptr<Loader>, kStreamSlots> m_pLoaders;
    LoaderBlockQueues m_blocks;
    // One loader reads at a time, its whole track, in the order they were
    // started.
    LoaderTurnQueue m_loaderTurns;
    std::atomic<int> m_runningLoaders{0};
    std::atomic<int> m_unhandledMessages{0};
    int m_nNextOpenSlot = 0;
    // The next entry to start is set up paused: a seek to the end while
    // paused moves on as the entry's end would, and output stays paused. The
    // listener's next command, or a stop, clears it.
    bool m_bStartPaused = false;
    intptr_t m_playGeneration = 1;
    std::atomic<bool> m_quitRequested{false};
};
