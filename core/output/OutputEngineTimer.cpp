// The position timer and seeking: the elapsed time of the playing stream,
// and a stop when the driver has gone quiet or the device went away.
#include <cmath>

#include "core/messages/AppMessages.h"
#include "core/output/AsioWrapper.h"
#include "core/output/OutputEngine.h"
#include "core/source/AudioErrorText.h"

namespace {

constexpr std::chrono::milliseconds kTimerPeriod{50};
// More ticks than this without a buffer switch (about a second) stop
// playback, unless the driver still runs and only its device holds it up.
constexpr int kMaxTicksWithoutSwitch = 20;
// Ticks in a row on which a silent driver says it does not run before
// playback stops: the one after the first leaves time for the driver's own
// word on why (a device-removed message on its way from its thread).
constexpr int kIdleTicksToStop = 2;

}  // namespace

void CAsioOutputEngine::ArmTimer()
{
    KillTimer();
    m_ticksDriverIdle = 0;
    m_timerId = platform::SetPeriodicTimer(kTimerPeriod, [this](platform::TimerId id) { PositionTimer(id); });
}

void CAsioOutputEngine::KillTimer()
{
    const platform::TimerId id = m_timerId.exchange(0);
    if (id != 0)
        platform::KillTimer(id);
}

// Runs on the timer thread: it only posts, reports and sets flags; the play
// thread stops the driver when it handles the stop.
void CAsioOutputEngine::PositionTimer(platform::TimerId id)
{
    const int ticks = ++m_timerTicks;
    if (ticks > kMaxTicksWithoutSwitch && m_outputActive.load() && !OutputHeldUp(ticks)) {
        m_deviceRate = 0.0;
        EndOutput(GetDeviceNotRespondingText(DeviceName()));
    }
    if (m_stopped) {
        platform::TimerId expected = id;
        m_timerId.compare_exchange_strong(expected, 0);
        platform::KillTimer(id);
        return;
    }
    PostPosition(false);
}

// A driver whose device takes data slowly (a pipe whose reader starts late,
// pauses or keeps just ahead of real time) is held up inside its write, and
// calls no buffer switch meanwhile; it still runs, and its sample position
// says so. A driver whose thread has ended has no position. The first goes
// on once its device takes data again, within the stall limit; the second
// has stopped responding. (The timer runs only while output runs, and the
// driver is released only after output was stopped and the timer killed.)
bool CAsioOutputEngine::OutputHeldUp(int ticks)
{
    const int limitMs = g_nStalledOutputLimitMs.load();
    if (limitMs >= 0 && int64_t{ticks} * kTimerPeriod.count() > limitMs)
        return false;
    ASIOSamples position{};
    ASIOTimeStamp stamp{};
    if (AsioHostGetSamplePosition(&position, &stamp) == ASE_OK) {
        m_ticksDriverIdle = 0;
        return true;
    }
    return ++m_ticksDriverIdle < kIdleTicksToStop;
}

void CAsioOutputEngine::PostPosition(bool force)
{
    const double p = static_cast<double>(m_playedSamples.load());
    double r = m_device.sampleRate.load();
    if (r == 0.0)
        r = 1.0;
    const double hours = std::trunc(p / (r * 3600));
    const double p1 = p - hours * r * 3600;
    const double minutes = std::trunc(p1 / (r * 60));
    const double p2 = p1 - minutes * r * 60;
    const double seconds = std::trunc(p2 / r);

    std::lock_guard lock(m_positionMutex);
    const int h = static_cast<int>(hours), m = static_cast<int>(minutes), s = static_cast<int>(seconds);
    if (!force) {
        if (h == m_lastHours && m == m_lastMinutes && s == m_lastSeconds)
            return;
        m_lastHours = h;
        m_lastMinutes = m;
        m_lastSeconds = s;
    }
    const auto fed = m_channels[m_currentSlot.load()][0].nFedBytes.load();
    if (m_mainWindow != nullptr)
        m_mainWindow->PostToMainWindow(WM_APP_POSITION, static_cast<uintptr_t>(p / r),
                                       static_cast<intptr_t>(static_cast<double>(fed) / r));
}

void CAsioOutputEngine::SetPlaybackPosition(int seconds)
{
    std::lock_guard lock(m_streamMutex);
    m_queues.Clear(m_currentSlot);
    m_feeder.Wake();  // room again
    m_playedSamples = static_cast<int64_t>(m_device.sampleRate.load()) * seconds;
    PostPosition(true);
    m_slots[0].bStreamable = 0;
    m_slots[1].bStreamable = 0;
}
