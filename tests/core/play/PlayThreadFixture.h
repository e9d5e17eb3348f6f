#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/globals/CoreSettings.h"
#include "core/messages/AppMessages.h"
#include "core/output/AsioWrapper.h"
#include "core/play/ThrAudioPlay.h"
#include "core/playlist/PlaylistStore.h"
#include "core/playlist/ShuffleSeed.h"
#include "platform/threads/Message.h"
#include "plugins/common/PlayerPluginIF.h"
#include "tests/core/play/FakeSource.h"
#include "tests/support/CaptureDriver.h"
#include "tests/support/MessageRecorder.h"

namespace playtest {

using testsupport::CaptureDriver;
using testsupport::CaptureDriverConfig;
using testsupport::MessageRecorder;

class ErrorRecorder : public IAppErrorManager {
public:
    void ReportError(const char16_t* text) override
    {
        std::lock_guard lock(m_mutex);
        m_texts.emplace_back(text);
    }
    std::vector<std::u16string> Texts() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::u16string> m_texts;
};

// What the main window was told of started tracks: (entry, user flag).
struct Started {
    int entry;
    int userFlag;
    int lengthSeconds;
};

// The play thread, keeping a record of what the output engine and the
// loaders posted to it: the track ends (their wParam: 0 when the engine had
// already gone on into the queued stream, 1 when it had not), and every post
// in order. A post is recorded once it is queued.
class ObservedPlayThread : public CThrAudioPlay {
public:
    using CThrAudioPlay::CThrAudioPlay;
    // The thread ends before the record goes: the engine posts until then.
    ~ObservedPlayThread() override { QuitAndJoin(); }

    void PostToPlayThread(uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        CThrAudioPlay::PostToPlayThread(message, wParam, lParam);
        std::lock_guard lock(m_mutex);
        m_posts.push_back({message, wParam, lParam});
    }

    std::vector<uintptr_t> TrackEnds() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<uintptr_t> ends;
        for (const platform::Message& m : m_posts)
            if (m.message == WM_APP_TRACK_END)
                ends.push_back(m.wParam);
        return ends;
    }

    std::vector<platform::Message> Posts() const
    {
        std::lock_guard lock(m_mutex);
        return m_posts;
    }

    using TurnWatch = std::function<void(const std::u16string& entryPath, LoaderTurnStep step)>;
    // Called on every loader's thread at each step towards its turn to read.
    void WatchLoaderTurns(TurnWatch watch)
    {
        std::lock_guard lock(m_mutex);
        m_turnWatch = std::move(watch);
    }

protected:
    void OnLoaderTurnStep(const std::u16string& entryPath, LoaderTurnStep step) override
    {
        TurnWatch watch;
        {
            std::lock_guard lock(m_mutex);
            watch = m_turnWatch;
        }
        if (watch)
            watch(entryPath, step);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<platform::Message> m_posts;
    TurnWatch m_turnWatch;
};

class PlayThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_nDecodeMode = DECODE_MODE_DOP;
        g_nRamMode = 0;
        g_strDeviceName.Set(u"Capture Zarn");
        SetShuffleSeedProvider([] { return 1u; });
        ClearPlaylist();
        g_bShuffle = 0;
        SetAsioWrapper(std::make_unique<CAsioWrapperImpl>());
        window.SetHandler([this](const platform::Message& m) {
            if (m.message == WM_APP_PLAY_STARTED) {
                std::unique_ptr<TrackStartedInfo> info(reinterpret_cast<TrackStartedInfo*>(m.wParam));
                std::lock_guard lock(m_startedMutex);
                m_started.push_back({info->entryIndex, info->userFlag, info->lengthSeconds});
            }
        });
    }
    void TearDown() override
    {
        if (player)
            player->QuitAndJoin();
        player.reset();
        scope.reset();
        SetAsioWrapper(nullptr);
        ClearPlaylist();
        SetShuffleSeedProvider({});
        g_nRamMode = 0;
    }

    // A capture driver in lockstep: a switch happens only while the engine
    // has audio queued (EngineAhead), so nothing underruns and every gap is
    // real.
    void StartPlayer(const std::function<void(CaptureDriverConfig&)>& change = {})
    {
        CaptureDriverConfig config;
        config.mode = testsupport::CaptureMode::Lockstep;
        if (change)
            change(config);
        driver = std::make_shared<CaptureDriver>(config);
        driver->SetGate([this] { return EngineAhead(); });
        scope = std::make_unique<testsupport::ExtraDriversScope>(
            std::vector{CaptureDriver::MakeEntry("Capture Zarn", driver)});
        player = std::make_unique<ObservedPlayThread>(window, errors, FakeSourceFactory());
        player->Start();
    }

    // The device takes a half only while the engine is ahead of it, as the
    // feeder is ahead of a real device: four buffers of the playing stream
    // (the last two may be a short one and the end marker, and a half must
    // not reach past them), or the stream that follows already queued, or
    // nothing more on its way; and while the last half of a stream that
    // nothing follows goes through the device.
    bool EngineAhead()
    {
        CAsioOutputEngine* engine = g_pEngine.load();
        if (engine == nullptr)
            return false;
        const int current = engine->CurrentSlot();
        const size_t here = engine->QueuedBuffers(current);
        return here >= 4 || (here > 0 && (engine->QueuedBuffers(1 - current) > 0 || player->Settled())) ||
               engine->EndPending();
    }

    bool WaitFor(uint32_t message, int count = 1)
    {
        return window.WaitForCount(message, static_cast<size_t>(count));
    }

    std::vector<Started> StartedTracks()
    {
        std::lock_guard lock(m_startedMutex);
        return m_started;
    }

    // The words of channel 0 that carry audio (silence is 0).
    std::vector<uint32_t> AudioWords(int channel = 0)
    {
        const auto bytes = driver->Captured(channel);
        std::vector<uint32_t> words;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            const uint32_t w = bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (uint32_t{bytes[i + 3]} << 24);
            if (w != 0)
                words.push_back(w);
        }
        return words;
    }

    static std::vector<uint32_t> Expected(const std::vector<std::pair<uint32_t, uint32_t>>& tracks, int channel = 0)
    {
        std::vector<uint32_t> words;
        for (const auto& [track, frames] : tracks)
            for (uint32_t f = 0; f < frames; ++f)
                words.push_back(FakeSource::Word(track, static_cast<uint32_t>(channel), f));
        return words;
    }

    static bool engineRunning()
    {
        CAsioOutputEngine* engine = g_pEngine.load();
        return engine != nullptr && engine->IsRunning();
    }

    MessageRecorder window;
    ErrorRecorder errors;
    std::shared_ptr<CaptureDriver> driver;
    std::unique_ptr<testsupport::ExtraDriversScope> scope;
    std::unique_ptr<ObservedPlayThread> player;
    std::mutex m_startedMutex;
    std::vector<Started> m_started;
};

}  // namespace playtest
