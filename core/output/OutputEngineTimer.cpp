// The position timer and seeking: the elapsed time of the playing stream,
// and a stop when the driver has gone quiet or the device went away.
#include <cmath>

#include "core/messages/AppMessages.h"
#include "core/output/OutputEngine.h"

namespace {

constexpr std::chrono::milliseconds kTimerPeriod{50};
// More ticks than this without a buffer switch (about a second) stop playback.
constexpr int kMaxTicksWithoutSwitch = 20;

}  // namespace

void CAsioOutputEngine::ArmTimer()
{
    KillTimer();
    m_timerId = platform::SetPeriodicTimer(kTimerPeriod, [this](platform::TimerId id) { PositionTimer(id); });
}

void CAsioOutputEngine::KillTimer()
{
    const platform::TimerId id = m_timerId.exchange(0);
    if (id != 0)
        platform::KillTimer(id);
}

// Runs on the timer thread: it only posts and sets flags; the play thread
// stops the driver when it handles the stop.
void CAsioOutputEngine::PositionTimer(platform::TimerId id)
{
    const int ticks = ++m_timerTicks;
    if (ticks > kMaxTicksWithoutSwitch && m_outputActive.exchange(false)) {
        m_deviceRate = 0.0;
        m_host.PostToPlayThread(WM_APP_STOP, 0, 0);
        m_stopped = true;
    }
    if (m_stopped) {
        platform::TimerId expected = id;
        m_timerId.compare_exchange_strong(expected, 0);
        platform::KillTimer(id);
        return;
    }
    PostPosition(false);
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
