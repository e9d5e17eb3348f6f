#include "core/play/ThrAudioPlay.h"

#include "core/globals/CoreSettings.h"
#include "core/messages/AppMessages.h"
#include "core/playlist/PlaylistMutex.h"
#include "core/source/AudioErrorText.h"
#include "platform/memory/PageBlock.h"
#include "platform/threads/StageCpu.h"
#include "platform/util/ScopeExit.h"

namespace {

// A loader in stream mode keeps at most this many blocks queued ahead.
constexpr size_t kStreamBlocksAhead = 2;

// Whether some entry of the list has not failed.
bool AnyEntryPlayable()
{
    PlaylistLock lock;
    for (const TrackInfo& t : g_Playlist)
        if (t.bFailed == 0)
            return true;
    return false;
}

}  // namespace

CThrAudioPlay::CThrAudioPlay(platform::IMainWindowPoster& mainWindow, IAppErrorManager& errors,
                             SourceFactory factory)
    : m_mainWindow(mainWindow), m_errors(errors), m_factory(std::move(factory))
{
    m_nReadMode = g_nRamMode.load() != 0 ? READ_MODE_RAM : READ_MODE_STREAM;
}

CThrAudioPlay::~CThrAudioPlay()
{
    QuitAndJoin();
}

void CThrAudioPlay::Start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
}

bool CThrAudioPlay::PostThreadMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    ++m_unhandledMessages;
    if (m_queue.Post(message, wParam, lParam))
        return true;
    --m_unhandledMessages;
    return false;
}

void CThrAudioPlay::QuitAndJoin()
{
    if (m_thread.joinable()) {
        m_quitRequested = true;
        m_queue.PostQuit();
        m_thread.join();
    }
}

void CThrAudioPlay::Run()
{
    InitInstance();
    platform::Message m;
    while (m_queue.Get(m)) {
        std::optional<platform::Message> next = m;
        // A command handed back by a handler runs next, in a loop: skipping
        // through entries never nests handlers.
        while (next)
            next = Dispatch(*next);
        --m_unhandledMessages;
    }
    ExitInstance();
    m_queue.Close();
}

void CThrAudioPlay::InitInstance()
{
    SetPlayState(PLAY_STOPPED);
    m_pPlaylistRef = std::make_unique<CPlaylistMutexRef>();
    m_pEngine = std::make_unique<CAsioOutputEngine>(*this, &m_mainWindow, g_strDeviceName.Get());
}

void CThrAudioPlay::ExitInstance()
{
    // The loaders first: they wake the engine's feeder until they end.
    StopLoaders();
    m_pEngine.reset();
    m_pPlaylistRef.reset();
    for (auto& slot : m_pSlots)
        slot.reset();
}

bool CThrAudioPlay::IsStaleSkip(const platform::Message& m) const
{
    return m.message == WM_APP_NEXT && m.wParam == 0 && m.lParam != 0 && m.lParam != m_playGeneration;
}

std::optional<platform::Message> CThrAudioPlay::Dispatch(const platform::Message& m)
{
    // The view sets the busy flag before Play, Seek, Previous and Next: it
    // is cleared once such a command has been handled, however that ended.
    // A loader's skip for a playback that has ended since clears nothing.
    const bool clearsBusy = m.message == WM_APP_PLAY || m.message == WM_APP_SEEK || m.message == WM_APP_PREV ||
                            (m.message == WM_APP_NEXT && !IsStaleSkip(m));
    const platform::ScopeExit clearBusy([&] {
        if (clearsBusy)
            m_bBusy = 0;
    });
    // The listener's command decides for itself whether output plays; the
    // play thread's own skips (user flag 0) keep a paused start.
    const bool listenersCommand = m.message == WM_APP_PLAY || m.message == WM_APP_SEEK || m.message == WM_APP_PAUSE ||
                                  ((m.message == WM_APP_PREV || m.message == WM_APP_NEXT) && m.wParam != 0);
    if (listenersCommand)
        m_bStartPaused = false;
    switch (m.message) {
    case WM_APP_PLAY:
        return PlayEntry(static_cast<int>(m.wParam), static_cast<int>(m.lParam), false);
    case WM_APP_SEEK:
        return OnSeek(static_cast<int>(m.wParam));
    case WM_APP_STOP:
        OnStop(m.wParam, m.lParam);
        return std::nullopt;
    case WM_APP_PAUSE:
        OnPauseResume();
        return std::nullopt;
    case WM_APP_PREV:
        return OnPrevious(static_cast<int>(m.wParam));
    case WM_APP_NEXT:
        if (IsStaleSkip(m))
            return std::nullopt;
        return OnNext(static_cast<int>(m.wParam));
    case WM_APP_TRACK_END: {
        auto next = OnTrackEnd(m.wParam);
        // What follows the stream the engine went on into is queued now (or
        // nothing is): a switch that waits for it may go on.
        if (m.wParam == 0 && m_pEngine)
            m_pEngine->FollowerDecided(m.lParam);
        return next;
    }
    case WM_APP_DEVICE_CHANGED:
        OnDeviceChanged();
        return std::nullopt;
    case WM_APP_SHUFFLE:
        OnShuffle(static_cast<int>(m.wParam));
        return std::nullopt;
    case WM_APP_REPEAT:
        m_nRepeatMode = static_cast<int>(m.wParam);
        RefreshReadAhead();
        return std::nullopt;
    case WM_APP_PLAYLIST_CHANGED:
        // The store keeps the position on the playing entry through every
        // edit; its index may have changed.
        if (m_nPlayState != PLAY_STOPPED) {
            m_nEntry = GetCurrentEntryIndex();
            m_entrySeen = m_nEntry;
        }
        RefreshReadAhead();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void CThrAudioPlay::SetPlayState(int state)
{
    m_nPlayState = state;
    m_playStateSeen = state;
}

void CThrAudioPlay::PostTrackStarted(uint32_t length75, int entry, int userFlag)
{
    // The receiver takes ownership of the record.
    auto* info = new TrackStartedInfo{LengthSeconds(length75), entry, userFlag};
    m_mainWindow.PostToMainWindow(WM_APP_PLAY_STARTED, reinterpret_cast<uintptr_t>(info), 0);
}

// --- Block queues -----------------------------------------------------------

void CThrAudioPlay::PushBlock(int slot, LoaderBlock block)
{
    m_blocks.Push(slot, std::move(block));
    if (CAsioOutputEngine* engine = m_pEngine.get())
        engine->NotifyLoaderData();
}

std::optional<LoaderBlock> CThrAudioPlay::PopLoaderBlock(int slot)
{
    return m_blocks.Pop(slot);
}

void CThrAudioPlay::ReportError(const std::u16string& text)
{
    m_errors.ReportError(text.c_str());
}

void CThrAudioPlay::PostToPlayThread(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    PostThreadMessage(message, wParam, lParam);
}

// --- Loaders ----------------------------------------------------------------

void CThrAudioPlay::StartLoader()
{
    const int i = m_nNextOpenSlot;
    StopLoader(i);
    auto loader = std::make_unique<Loader>();
    loader->generation = m_playGeneration;
    // In line from here, behind every loader started before it.
    loader->place = m_loaderTurns.Join();
    Loader& l = *loader;
    m_pLoaders[i] = std::move(loader);
    ++m_runningLoaders;  // counted from here, so a starting loader is never missed
    l.thread = std::thread([this, &l, i] {
        {
            const platform::StageCpuScope cpu(platform::CpuStage::SourceRead);
            LoaderThread(l, i);
        }
        --m_runningLoaders;
    });
    m_nNextOpenSlot = 1 - i;
}

// Joins the loader, so that nothing runs on over a slot that is freed or
// reopened, and throws away what it queued.
void CThrAudioPlay::StopLoader(int slot)
{
    if (std::unique_ptr<Loader> loader = std::move(m_pLoaders[slot])) {
        loader->stop = true;
        m_loaderTurns.WakeWaiters();
        m_blocks.WakeWaiters();
        if (loader->thread.joinable())
            loader->thread.join();
        // Out of the line however its thread ended (it leaves of itself).
        m_loaderTurns.Leave(loader->place);
    }
    m_blocks.Clear(slot);
}

void CThrAudioPlay::StopLoaders()
{
    StopLoader(0);
    StopLoader(1);
}

bool CThrAudioPlay::LoadersIdle()
{
    return m_runningLoaders.load() == 0 && m_blocks.Empty();
}

void CThrAudioPlay::LoaderThread(Loader& loader, int i)
{
    // One loader reads at a time, in the order the play thread started them:
    // the one read ahead waits until the playing entry's loader has queued
    // its whole track, however their threads wake.
    const platform::ScopeExit leaveLine([&] { m_loaderTurns.Leave(loader.place); });
    const std::u16string entryPath = m_pSlots[i] ? m_pSlots[i]->Entry().path : std::u16string{};
    OnLoaderTurnStep(entryPath, LoaderTurnStep::Asking);
    if (!m_loaderTurns.WaitForTurn(loader.place, loader.stop,
                                   [&] { OnLoaderTurnStep(entryPath, LoaderTurnStep::Waiting); }))
        return;
    OnLoaderTurnStep(entryPath, LoaderTurnStep::Taken);

    MusicDataSlot* slot = m_pSlots[i].get();
    const bool ram = m_nReadMode == READ_MODE_RAM;
    const uint64_t total = slot != nullptr ? slot->DataSize() : 0;
    uint64_t loaded = 0;
    int lastPercent = -1;
    if (ram)
        m_mainWindow.PostToMainWindow(WM_APP_LOAD_PROGRESS, 1, 0);

    bool audioQueued = false;
    // Waits for room in the slot's queue; false when asked to stop.
    auto waitForRoom = [&] {
        if (ram)
            return !loader.stop.load();
        while (m_blocks.Blocks(i) >= kStreamBlocksAhead) {
            loader.ready.Set();
            if (loader.stop)
                return false;
            // Woken by the feeder's pops and by a stop; the limit only bounds
            // a wake-up that went missing.
            m_blocks.WaitForRoom(i, kStreamBlocksAhead, std::chrono::milliseconds(100), &loader.stop);
        }
        return !loader.stop.load();
    };

    while (!loader.stop) {
        MusicDataSlot::ReadResult read =
            slot != nullptr ? slot->Read() : MusicDataSlot::ReadResult{MUSICDATA_ERR_SEQUENCE, {}};
        const int32_t status = read.status;
        LoaderBlock& block = read.block;
        const uint32_t size = block.size;
        if (ram) {
            loaded += size;
            const int percent = total == 0 ? 100 : static_cast<int>(std::min<uint64_t>(loaded * 100 / total, 100));
            if (percent != lastPercent) {
                m_mainWindow.PostToMainWindow(WM_APP_LOAD_PROGRESS, static_cast<uintptr_t>(percent), 0);
                lastPercent = percent;
            }
        }
        if (status == MUSICDATA_OK || status == MUSICDATA_END_OF_DATA) {
            const bool ends = status == MUSICDATA_END_OF_DATA || block.EndsTrack();
            if (!block.EndsTrack()) {
                if (!waitForRoom())
                    break;
                PushBlock(i, std::move(block));
                audioQueued = true;
            }
            if (ends) {
                if (waitForRoom())
                    PushBlock(i, {});
                break;
            }
            continue;
        }
        // A failure ends the track here, and is reported: the audio before
        // it plays, and the list goes on after it. An entry that gives no
        // audio at all fails like one that cannot be opened: marked, and
        // skipped from then on.
        block = {};
        if (!waitForRoom())
            break;
        // A read ahead that gives no audio at all may pass too: nothing
        // follows from it, and the entry is read again at its own turn.
        const bool ownTurn = i == m_nCurrentSlot;
        if (status != MUSICDATA_ERR_MEMORY && slot != nullptr) {
            if (!audioQueued)
                loader.failedBeforeAudio = status;
            if (!audioQueued && ownTurn)
                MarkFailedEntries(*slot);
            if (audioQueued || ownTurn)
                ReportError(GetAudioErrorText(status, slot->Entry().path));
        }
        PushBlock(i, {});
        if (status == MUSICDATA_ERR_MEMORY) {
            m_blocks.Clear(i);
            PostToPlayThread(WM_APP_STOP, 0, 0);
            ReportError(u"Not enough memory");
        } else if (!audioQueued && i == m_nCurrentSlot) {
            PostToPlayThread(WM_APP_NEXT, 0, loader.generation);
        }
        break;
    }
    if (ram)
        m_mainWindow.PostToMainWindow(WM_APP_LOAD_PROGRESS, 100, 0);
    loader.ready.Set();
}

std::optional<platform::Message> CThrAudioPlay::WaitForLoader()
{
    Loader* loader = m_pLoaders[m_nCurrentSlot].get();
    for (;;) {
        if (loader == nullptr || loader->ready.IsSet())
            return std::nullopt;
        platform::Message m;
        while (m_queue.TakeFirstInRange(WM_APP_STOP, WM_APP_NEXT, m)) {
            // Taken out of the queue: handled as part of the message being handled now.
            --m_unhandledMessages;
            // A loader's skip for a playback that has ended since is dropped
            // here too: handing it back would end this wait for nothing.
            if (m.message != WM_APP_PAUSE && !IsStaleSkip(m))
                return m;
        }
        // Leaving the thread ends the wait as the window's closing stop does.
        if (m_quitRequested.load())
            return platform::Message{WM_APP_STOP, 0, 1};
        m_queue.WaitForMessageOrEvent(loader->ready, std::chrono::milliseconds(50), {WM_APP_STOP, WM_APP_NEXT});
    }
}

// --- Entries ----------------------------------------------------------------

bool CThrAudioPlay::OpenEntry(int entry, bool report)
{
    TrackInfo info;
    if (GetPlaylistEntry(entry, info) != 0)
        return false;
    const int slot = m_nNextOpenSlot;
    StopLoader(slot);
    m_pSlots[slot].reset();
    if (info.nSourceType == 0)
        return false;
    m_pSlots[slot] = std::make_unique<MusicDataSlot>();
    const int32_t status = m_pSlots[slot]->Open(info.strPath, info.nSourceType, m_factory);
    if (status != MUSICDATA_OK) {
        if (report)
            ReportError(GetAudioErrorText(status, info.strPath));
        return false;
    }
    m_pSlots[slot]->SetRange(static_cast<uint32_t>(info.nStart), static_cast<uint32_t>(info.nEnd));
    m_pSlots[slot]->SetEntry({info.strPath, info.nStart, info.nEnd});
    return true;
}

bool CThrAudioPlay::SlotHoldsEntry(int slot, int entry)
{
    TrackInfo info;
    const auto& s = m_pSlots[slot];
    return s && GetPlaylistEntry(entry, info) == 0 && s->IsOpenFor(info);
}

// Every entry of the list that stands for what the slot was opened for.
void CThrAudioPlay::MarkFailedEntries(const MusicDataSlot& slot)
{
    PlaylistLock lock;
    const int n = static_cast<int>(PlaylistSize());
    for (int e = 0; e < n; ++e) {
        TrackInfo info;
        if (GetPlaylistEntry(e, info) == 0 && slot.IsOpenFor(info))
            MarkEntryFailed(e);
    }
}

void CThrAudioPlay::EndPlayback(bool keepSlots)
{
    if (m_pEngine)
        m_pEngine->StopPlayback(keepSlots);
    StopLoaders();
    BeginNewPlayback();
    if (!keepSlots) {
        m_nCurrentSlot = 0;
        m_nNextOpenSlot = 0;
    }
}

void CThrAudioPlay::BeginNewPlayback()
{
    ++m_playGeneration;
    // Output has stopped: a track end it posted concerns nothing that plays.
    platform::Message m;
    while (m_queue.TakeFirstInRange(WM_APP_TRACK_END, WM_APP_TRACK_END, m))
        --m_unhandledMessages;
}

void CThrAudioPlay::DescribeSlot(int slot, int next, int streamable)
{
    const WAVEFORMATEX f = m_pSlots[slot]->Format();
    const int32_t dsd = m_pSlots[slot]->DsdFlag();
    m_pEngine->SetStreamFormat(f.nChannels, f.nBlockAlign == 0 ? 1 : f.nBlockAlign,
                               static_cast<double>(f.nSamplesPerSec), dsd, streamable, next);
}

// The next entry is opened ahead only when the change to it would really
// happen without a restart: shuffle off, not repeating the title, and not
// past the end of the list without repeat.
bool CThrAudioPlay::ShouldReadAhead() const
{
    const int n = static_cast<int>(PlaylistSize());
    if (m_nReadMode != READ_MODE_STREAM || n < 2 || g_bShuffle.load() != 0 || m_nRepeatMode == REPEAT_TITLE)
        return false;
    if (m_nRepeatMode == REPEAT_OFF && GetPlayPosition() + 1 >= n)
        return false;
    const auto& current = m_pSlots[m_nCurrentSlot];
    return current && current->Streamable() != 0;
}

// Opens the next entry into the other slot, describes it to the engine and
// starts its loader. False when nothing was queued.
bool CThrAudioPlay::ReadAhead()
{
    if (!ShouldReadAhead())
        return false;
    const int next = GetNextEntryIndex();
    TrackInfo nextInfo;
    // An entry that failed before is skipped at its turn, not opened again.
    if (next < 0 || GetPlaylistEntry(next, nextInfo) != 0 || nextInfo.bFailed != 0)
        return false;
    const int q = 1 - m_nCurrentSlot;
    m_nNextOpenSlot = q;
    // A failure here may pass (a disc spinning up, a file being copied):
    // nothing is queued, and the entry is opened again at its own turn,
    // where a failure is reported and marks it.
    if (!OpenEntry(next, false))
        return false;
    if (!m_pSlots[q])
        return false;
    const int streamable = m_pSlots[q]->Streamable();
    if (streamable == 0)
        return false;
    DescribeSlot(q, 1, streamable);
    StartLoader();
    return true;
}

// The entry read ahead may be wrong after an edit of the list or a change
// of the order or repeat mode: it is thrown away and read again.
void CThrAudioPlay::RefreshReadAhead()
{
    if (m_nPlayState == PLAY_STOPPED || !m_pEngine)
        return;
    // The engine has already gone on into the queued stream: the track end
    // on its way sets the next one up.
    if (m_pEngine->CurrentSlot() != m_nCurrentSlot)
        return;
    const int q = 1 - m_nCurrentSlot;
    // First close the queued slot (refused when the engine already went on
    // into it), so that nothing follows from it while its loader stops;
    // then throw away what the feeder took of the old stream meanwhile.
    if (!m_pEngine->ReplaceQueuedStream(q))
        return;
    StopLoader(q);
    m_pEngine->ReplaceQueuedStream(q);
    m_nNextOpenSlot = q;
    ReadAhead();
}

std::optional<platform::Message> CThrAudioPlay::PlayEntry(int entry, int userFlag, bool backward)
{
    if (m_nPlayState == PLAY_PAUSED && entry == m_nEntry) {
        PauseOrResume();
        m_mainWindow.PostToMainWindow(WM_APP_PLAY_STATE, m_nPlayState == PLAY_PLAYING ? 1 : 0, 0);
        return std::nullopt;
    }
    EndPlayback(false);

    const int n = static_cast<int>(PlaylistSize());
    if (entry < 0 || entry >= n) {
        // Nothing to play: the state says so, and nothing starts paused later.
        SetPlayState(PLAY_STOPPED);
        m_bStartPaused = false;
        m_mainWindow.PostToMainWindow(WM_APP_PLAY_STOPPED, 0, 0);
        return std::nullopt;
    }
    m_nEntry = entry;
    m_entrySeen = entry;
    SetPlayPositionToEntry(entry);

    const auto moveOn = [&]() -> std::optional<platform::Message> {
        if (GetPlayPosition() + 1 >= n && !backward && m_nRepeatMode == REPEAT_OFF) {
            OnStop(0, 0);
            return std::nullopt;
        }
        return platform::Message{backward ? WM_APP_PREV : WM_APP_NEXT, 0, 0};
    };

    TrackInfo info;
    GetPlaylistEntry(entry, info);
    if (info.bFailed != 0) {
        // Failed before: skipped without a second report.
        if (!AnyEntryPlayable() || m_nRepeatMode == REPEAT_TITLE) {
            OnStop(0, 0);
            return std::nullopt;
        }
        SetPlayState(PLAY_STOPPED);
        return moveOn();
    }
    // An entry that cannot play is skipped, or playback stops when none can.
    const auto skipFailed = [&]() -> std::optional<platform::Message> {
        SetPlayState(PLAY_STOPPED);
        m_mainWindow.PostToMainWindow(WM_APP_PLAY_STOPPED, 0, 0);
        if (!AnyEntryPlayable()) {
            OnStop(0, 0);
            return std::nullopt;
        }
        return moveOn();
    };
    if (!OpenEntry(entry)) {
        MarkEntryFailed(entry);
        return skipFailed();
    }

    const int streamable = m_pSlots[0]->Streamable();
    DescribeSlot(0, 0, streamable);
    StartLoader();
    SetPlayState(PLAY_PLAYING);
    PostTrackStarted(info.nLength, GetCurrentEntryIndex(), userFlag);

    if (auto pending = WaitForLoader())
        return pending;
    if (m_blocks.Blocks(m_nCurrentSlot) == 0) {
        OnStop(0, 0);
        return std::nullopt;
    }
    // Marked and reported by its loader: skipped as one that fails to open.
    if (const Loader* loader = m_pLoaders[m_nCurrentSlot].get(); loader && loader->failedBeforeAudio.load() != 0)
        return skipFailed();
    // The entry that follows is queued before output starts, so that even a
    // short track is followed without a gap.
    ReadAhead();
    const WAVEFORMATEX f = m_pSlots[0]->Format();
    const bool paused = m_bStartPaused;
    const StartResult started = StartOutput(paused, static_cast<double>(f.nSamplesPerSec));
    if (started == StartResult::FormatRefused)
        MarkEntryFailed(m_nEntry);
    if (started == StartResult::Started && paused) {
        // Set up at the entry's start and paused there.
        m_bStartPaused = false;
        PauseOrResume();
        m_mainWindow.PostToMainWindow(WM_APP_PLAY_STATE, m_nPlayState == PLAY_PLAYING ? 1 : 0, 0);
    }
    return std::nullopt;
}

std::optional<platform::Message> CThrAudioPlay::OnSeek(int seconds)
{
    if (m_nPlayState == PLAY_STOPPED || !m_pSlots[m_nCurrentSlot])
        return std::nullopt;
    seconds = std::max(seconds, 0);
    EndPlayback(true);
    // The engine may have gone on into the queued stream just before it
    // stopped; the seek is in the entry the listener sees, whose source then
    // moves into the slot the engine plays.
    if (const int engineSlot = m_pEngine->CurrentSlot(); engineSlot != m_nCurrentSlot) {
        std::swap(m_pSlots[0], m_pSlots[1]);
        m_nCurrentSlot = engineSlot;
    }

    const int current = m_nCurrentSlot;
    MusicDataSlot& playing = *m_pSlots[current];
    const uint64_t start =
        uint64_t{static_cast<uint32_t>(seconds)} * 75 + static_cast<uint32_t>(std::max(playing.Entry().start, 0));
    playing.SetRange(static_cast<uint32_t>(std::min<uint64_t>(start, UINT32_MAX)),
                     static_cast<uint32_t>(playing.Entry().end));
    m_pEngine->SetPlaybackPosition(seconds);
    m_nNextOpenSlot = current;
    const int streamable = m_pSlots[current]->Streamable();
    DescribeSlot(current, 0, streamable);
    StartLoader();

    if (auto pending = WaitForLoader())
        return pending;
    // Nothing left past that point: the entry has ended, and what follows
    // is what its own end brings under the repeat mode and the shuffle flag
    // (playback stops only after the last entry without repeat). Paused, the
    // entry that follows is set up at its start and stays paused.
    if (m_blocks.AudioBlocks(current) == 0) {
        m_bStartPaused = m_nPlayState == PLAY_PAUSED;
        return OnTrackEnd(1);
    }
    const double rate = static_cast<double>(m_pSlots[current]->Format().nSamplesPerSec);
    // Paused, output is set up and stays paused; output that did not start
    // has nothing to pause.
    if (StartOutput(m_nPlayState == PLAY_PAUSED, rate) == StartResult::Started && m_nPlayState == PLAY_PAUSED)
        PauseOrResume();
    ReadAhead();
    return std::nullopt;
}

void CThrAudioPlay::OnStop(uintptr_t wParam, intptr_t lParam)
{
    SetPlayState(PLAY_STOPPED);
    m_bStartPaused = false;
    EndPlayback(false);
    m_mainWindow.PostToMainWindow(WM_APP_PLAY_STOPPED, wParam, lParam);
}

StartResult CThrAudioPlay::StartOutput(bool paused, double rate)
{
    const StartResult result = m_pEngine->StartPlayback(paused ? 1 : 0, rate);
    switch (result) {
    case StartResult::Started:
        break;
    case StartResult::FormatRefused:
        // The stream cannot play on the device: on to what follows it.
        PostToPlayThread(WM_APP_TRACK_END, 1, 0);
        break;
    case StartResult::DeviceUnusable:
    case StartResult::DriverRefused:
        PostToPlayThread(WM_APP_STOP, 0, 0);
        break;
    }
    return result;
}

void CThrAudioPlay::PauseOrResume()
{
    const PauseResult result = m_pEngine->PauseResume();
    SetPlayState(result == PauseResult::Playing ? PLAY_PLAYING : PLAY_PAUSED);
    // The driver did not start again: output has ended, and the playback.
    if (result == PauseResult::Ended)
        PostToPlayThread(WM_APP_STOP, 0, 0);
}

void CThrAudioPlay::OnPauseResume()
{
    // Nothing plays: nothing to pause.
    if (m_nPlayState == PLAY_STOPPED)
        return;
    PauseOrResume();
    m_mainWindow.PostToMainWindow(WM_APP_PLAY_STATE, m_nPlayState == PLAY_PLAYING ? 1 : 0, 0);
}

std::optional<platform::Message> CThrAudioPlay::OnPrevious(int userFlag)
{
    SetPlayState(PLAY_PLAYING);
    const int n = static_cast<int>(PlaylistSize());
    int p = GetPlayPosition() - 1;
    if (m_nRepeatMode == REPEAT_OFF && p < 0) {
        OnStop(0, 0);
        return std::nullopt;
    }
    SetPlayPosition(p < 0 ? n - 1 : (p >= n ? 0 : p));
    return PlayEntry(GetCurrentEntryIndex(), userFlag, true);
}

std::optional<platform::Message> CThrAudioPlay::OnNext(int userFlag)
{
    SetPlayState(PLAY_PLAYING);
    const int n = static_cast<int>(PlaylistSize());
    const int p = GetPlayPosition() + 1;
    if (m_nRepeatMode == REPEAT_OFF && p >= n) {
        OnStop(0, 0);
        SetPlayPosition(0);
        return std::nullopt;
    }
    SetPlayPosition(p >= n ? 0 : p);
    return PlayEntry(GetCurrentEntryIndex(), userFlag, false);
}

std::optional<platform::Message> CThrAudioPlay::OnTrackEnd(uintptr_t wParam)
{
    if (m_nPlayState == PLAY_STOPPED)
        return std::nullopt;
    SetPlayState(PLAY_PLAYING);
    const int n = static_cast<int>(PlaylistSize());
    const int p = GetPlayPosition();
    const bool shuffle = g_bShuffle.load() != 0;
    const bool gapless = wParam == 0 && m_nReadMode == READ_MODE_STREAM;

    if (m_nRepeatMode == REPEAT_TITLE) {
        SetPlayPosition(p < 0 ? n - 1 : (p >= n ? 0 : p));
        return PlayEntry(GetCurrentEntryIndex(), 0, false);
    }
    if (m_nRepeatMode == REPEAT_OFF && p + 1 >= n) {
        OnStop(0, 0);
        SetPlayPosition(0);
        return std::nullopt;
    }
    if (shuffle) {
        if (p + 1 >= n) {
            ShufflePlayOrder(1, -1);
            SetPlayPosition(0);
        } else {
            SetPlayPosition(p + 1);
        }
        return PlayEntry(GetCurrentEntryIndex(), 0, false);
    }
    SetPlayPosition(p + 1 >= n ? 0 : p + 1);
    // Only the entry read ahead follows without a gap, and only when it is
    // still the one that comes next and gave audio.
    const int q = 1 - m_nCurrentSlot;
    const Loader* queued = m_pLoaders[q].get();
    if (!gapless || !SlotHoldsEntry(q, GetCurrentEntryIndex()) || queued == nullptr ||
        queued->failedBeforeAudio.load() != 0)
        return PlayEntry(GetCurrentEntryIndex(), 0, false);

    // The engine already plays the queued stream.
    m_nCurrentSlot = 1 - m_nCurrentSlot;
    m_nEntry = GetCurrentEntryIndex();
    m_entrySeen = m_nEntry;
    TrackInfo info;
    GetPlaylistEntry(m_nEntry, info);
    PostTrackStarted(info.nLength, m_nEntry, 0);
    StopLoader(1 - m_nCurrentSlot);
    m_nNextOpenSlot = 1 - m_nCurrentSlot;
    ReadAhead();
    return std::nullopt;
}

void CThrAudioPlay::OnDeviceChanged()
{
    // A device that goes away under what plays stops it first.
    if (m_nPlayState != PLAY_STOPPED)
        OnStop(0, 0);
    if (m_pEngine) {
        m_pEngine->SetDeviceName(g_strDeviceName.Get());
        // Output still on the old device has ended with it: no track end
        // comes from it.
        if (m_pEngine->ReopenDevice(-1, g_strDeviceName.Get()).outputEnded)
            PostToPlayThread(WM_APP_STOP, 0, 0);
    }
    m_nReadMode = g_nRamMode.load() != 0 ? READ_MODE_RAM : READ_MODE_STREAM;
    ClearFailedFlags();
}

void CThrAudioPlay::OnShuffle(int shuffle)
{
    // The playing entry stays the current one of the new order.
    ShufflePlayOrderKeepingEntry(shuffle, m_nPlayState != PLAY_STOPPED ? m_nEntry : -1);
    RefreshReadAhead();
}
