// Plays a list of files once through the player core, without a window, and
// prints what it measured, one "name: value" line each.
//
//   playbench [--native] [--ram] [--stages] [--device NAME] [--capture FILE] FILE...
//
// Without --device the output is a capture driver that takes a half-buffer
// as soon as the engine has one ready, which measures the core itself.
// --stages adds the CPU of each stage per second of audio; the ALSA driver
// then also counts the buffer switch apart from its own work.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/CountingSource.h"
#include "core/globals/AppServices.h"
#include "core/globals/CoreSettings.h"
#include "core/messages/AppMessages.h"
#include "core/output/AsioWrapper.h"
#include "core/play/PlaylistEntries.h"
#include "core/play/ThrAudioPlay.h"
#include "core/playlist/PlaylistStore.h"
#include "core/plugin/PluginRegistry.h"
#include "platform/text/TextConvert.h"
#include "platform/threads/StageCpu.h"
#include "platform/util/BrokenPipeSignal.h"
#include "plugins/common/PlayerPluginIF.h"
#include "tests/support/CaptureDriver.h"

namespace {

using Clock = std::chrono::steady_clock;

// The main window: takes over started-track records and tells when
// playback stopped.
class BenchWindow : public platform::IMainWindowPoster {
public:
    void PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t) override
    {
        if (message == WM_APP_PLAY_STARTED)
            delete reinterpret_cast<TrackStartedInfo*>(wParam);
        if (message == WM_APP_PLAY_STOPPED) {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_changed.notify_all();
        }
    }
    void WaitForStop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped; });
    }
    void WaitForStop(std::chrono::microseconds limit)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, limit, [&] { return m_stopped; });
    }
    bool Stopped()
    {
        std::lock_guard lock(m_mutex);
        return m_stopped;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
};

class BenchErrors : public IAppErrorManager {
public:
    void ReportError(const char16_t* text) override
    {
        std::fprintf(stderr, "error: %s\n", platform::Utf16ToUtf8(text).c_str());
        m_reported = true;
    }
    bool Reported() const { return m_reported.load(); }

private:
    std::atomic<bool> m_reported{false};
};


double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    // A device on a pipe whose reader went away ends playback with its error
    // (exit status 1), not the benchmark.
    platform::IgnoreBrokenPipeSignal();
    bool native = false, ram = false, stages = false;
    std::string device, capture;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--native")
            native = true;
        else if (a == "--ram")
            ram = true;
        else if (a == "--stages")
            stages = true;
        else if (a == "--device" && i + 1 < argc)
            device = argv[++i];
        else if (a == "--capture" && i + 1 < argc)
            capture = argv[++i];
        else
            files.push_back(a);
    }
    platform::SetStageCpuDetail(stages);
    if (files.empty()) {
        std::fprintf(stderr, "usage: playbench [--native] [--ram] [--stages] [--device NAME] [--capture FILE] FILE...\n");
        return 2;
    }

    g_nDecodeMode = native ? DECODE_MODE_NATIVE : DECODE_MODE_DOP;
    g_nRamMode = ram ? 1 : 0;
    LoadPlugins();
    SetAsioWrapper(std::make_unique<CAsioWrapperImpl>());

    ClearPlaylist();
    double audioSeconds = 0;
    int widest = 2;
    for (const std::string& f : files) {
        const FileListing listing = ListFile(platform::Utf8ToUtf16(std::filesystem::absolute(f).string()));
        // A file that gives no entry is named with why, as the player's
        // error window does, also where its source opened it.
        if (listing.status != MUSICDATA_OK || listing.failure) {
            const std::string reason =
                listing.failure ? platform::Utf16ToUtf8(ListingFailureAfterName(*listing.failure)) : std::string();
            const std::string status =
                listing.status != MUSICDATA_OK ? " (" + std::to_string(listing.status) + ")" : std::string();
            std::fprintf(stderr, "cannot open %s%s%s\n", f.c_str(), status.c_str(), reason.c_str());
        }
        for (const TrackInfo& t : listing.entries) {
            AddPlaylistEntry(t);
            widest = std::max<int>(widest, t.wfx.nChannels);
            if (t.wfx.nSamplesPerSec != 0)
                audioSeconds += static_cast<double>(t.nEnd - t.nStart) /
                                (t.nSourceType == SOURCE_PLUGIN ? t.wfx.nSamplesPerSec : 75.0);
        }
    }
    if (PlaylistSize() == 0) {
        std::fprintf(stderr, "nothing to play\n");
        return 1;
    }

    std::atomic<uint64_t> frames{0};
    SourceFactory factory = [&frames](int32_t type, const std::u16string& path) -> std::unique_ptr<CMusicData> {
        auto inner = CreateMusicDataSource(type, path);
        if (!inner)
            return nullptr;
        return std::make_unique<CountingSource>(std::move(inner), frames);
    };

    BenchWindow window;
    BenchErrors errors;
    std::unique_ptr<CThrAudioPlay> player;
    std::shared_ptr<testsupport::CaptureDriver> driver;
    std::unique_ptr<testsupport::ExtraDriversScope> scope;
    std::ofstream captureFile;
    std::atomic<int64_t> firstAudioNs{-1};
    const auto start = std::make_shared<Clock::time_point>();

    if (device.empty()) {
        constexpr int32_t kHalf = 16384;
        if (!capture.empty())
            captureFile.open(capture, std::ios::binary | std::ios::trunc);
        testsupport::CaptureDriverConfig config;
        config.name = "Playbench capture";
        // As many outputs as the widest entry needs, as a matching DAC has,
        // and never fewer than a stereo DAC's two: a one-channel entry plays
        // on both.
        config.outputChannels = std::min(widest, 8);
        config.preferredSize = kHalf;
        config.mode = testsupport::CaptureMode::Lockstep;
        config.keepHalves = false;
        config.gatePollPeriod = std::chrono::microseconds(20);
        // The capture has no clock: a switch may wait for late data as long
        // as the engine's watch for a silent driver allows.
        g_nLateDataWaitMs = 800;
        if (captureFile.is_open()) {
            config.onSwitch = [&captureFile](const std::vector<std::span<const uint8_t>>& halves) {
                if (halves.empty())
                    return;
                const size_t unit = halves[0].size() >= size_t{kHalf} * 4 ? 4 : 1;
                const size_t samples = halves[0].size() / unit;
                std::vector<char> out;
                out.reserve(samples * unit * halves.size());
                for (size_t s = 0; s < samples; ++s)
                    for (const auto& h : halves)
                        out.insert(out.end(), h.begin() + static_cast<long>(s * unit),
                                   h.begin() + static_cast<long>((s + 1) * unit));
                captureFile.write(out.data(), static_cast<std::streamsize>(out.size()));
            };
        }
        driver = std::make_shared<testsupport::CaptureDriver>(config);
        driver->SetGate([&player, &firstAudioNs, start] {
            CAsioOutputEngine* engine = g_pEngine.load();
            if (engine == nullptr || !player)
                return false;
            const int current = engine->CurrentSlot();
            const size_t here = engine->QueuedBuffers(current);
            const bool open = here >= 4 ||
                              (here > 0 && (engine->QueuedBuffers(1 - current) > 0 || player->Settled())) ||
                              engine->EndPending();
            if (open && firstAudioNs.load() < 0)
                firstAudioNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - *start).count();
            return open;
        });
        scope = std::make_unique<testsupport::ExtraDriversScope>(
            std::vector{testsupport::CaptureDriver::MakeEntry(config.name, driver)});
        g_strDeviceName.Set(u"Playbench capture");
    } else {
        g_strDeviceName.Set(platform::Utf8ToUtf16(device));
    }

    player = std::make_unique<CThrAudioPlay>(window, errors, factory);
    player->Start();
    const double cpu0 = CpuSeconds();
    *start = Clock::now();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    if (!device.empty()) {
        // With a real device, the first audio goes out once the driver runs;
        // a device that never starts ends playback without any.
        while (firstAudioNs.load() < 0 && !window.Stopped()) {
            CAsioOutputEngine* engine = g_pEngine.load();
            if (engine != nullptr && engine->IsRunning())
                firstAudioNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - *start).count();
            else
                window.WaitForStop(std::chrono::microseconds(500));  // a look every half millisecond, asleep between
        }
    }
    window.WaitForStop();
    const double wall = std::chrono::duration<double>(Clock::now() - *start).count();
    const double cpu = CpuSeconds() - cpu0;
    player->QuitAndJoin();
    // Every stage's thread has ended and counted itself by now.
    const double cpuWithStages = CpuSeconds() - cpu0;
    player.reset();
    scope.reset();
    SetAsioWrapper(nullptr);
    UnloadPlugins();

    std::printf("audio frames delivered: %llu\n", static_cast<unsigned long long>(frames.load()));
    std::printf("audio seconds: %.3f\n", audioSeconds);
    std::printf("wall seconds: %.3f\n", wall);
    std::printf("cpu seconds: %.3f\n", cpu);
    std::printf("real-time factor: %.1f\n", wall > 0 ? audioSeconds / wall : 0.0);
    std::printf("play to first audio ms: %.1f\n", static_cast<double>(firstAudioNs.load()) / 1e6);
    std::printf("peak resident memory MiB: %.1f\n", static_cast<double>(PeakResidentKiB()) / 1024.0);
    // Each stage's threads, per second of audio; "other" is the rest of the
    // process (the play thread, the timer, set-up).
    if (stages && audioSeconds > 0) {
        std::printf("cpu ms per audio second by stage:");
        double staged = 0;
        for (int i = 0; i < platform::kCpuStageCount; ++i) {
            const auto stage = static_cast<platform::CpuStage>(i);
            const double seconds = static_cast<double>(platform::StageCpuNs(stage)) / 1e9;
            staged += seconds;
            std::printf(" %s %.3f", platform::StageName(stage), 1000 * seconds / audioSeconds);
        }
        std::printf(" other %.3f\n", 1000 * std::max(cpuWithStages - staged, 0.0) / audioSeconds);
    }
    // Figures of a run that went wrong are no measurement.
    return errors.Reported() ? 1 : 0;
}
