/*
 * Plays the host's side of the ASIO callbacks. These carry no object pointer, so the static
 * functions find the live host through s_current. A buffer switch records itself, may wait in a
 * hold, fills its half and then signals the driver; a message is recorded, may wait, and then runs
 * the test's action. One mutex guards records and settings, and a held callback gives it up while
 * waiting, so the test can still query the host and release it.
 */
#include "tests/renderer/support/FakeAsioHost.h"

#include <cstring>

namespace streamtest {

FakeAsioHost* FakeAsioHost::s_current = nullptr;

FakeAsioHost::FakeAsioHost(dravel::CDriverState& state) : m_state(state)
{
    m_callbacks.bufferSwitch = &FakeAsioHost::BufferSwitch;
    m_callbacks.asioMessage = &FakeAsioHost::AsioMessage;
    s_current = this;
}

// The driver must have stopped calling back by now, because both static callbacks go through
// s_current.
FakeAsioHost::~FakeAsioHost()
{
    s_current = nullptr;
}

void FakeAsioHost::SetAnswers(bool answers)
{
    std::lock_guard lock(m_lock);
    m_answers = answers;
}

void FakeAsioHost::SetDopWords(bool dop)
{
    std::lock_guard lock(m_lock);
    m_dop = dop;
}

// Call with m_lock held. The phase is kept per channel and starts at 0, so a channel's markers run
// 0x05, 0xFA, 0x05 and so on, however calls for other channels fall between.
uint8_t FakeAsioHost::NextMarker(uint32_t channel)
{
    if (m_dopPhase.size() <= channel)
        m_dopPhase.resize(channel + 1, 0);
    return (m_dopPhase[channel]++ & 1) == 0 ? 0x05 : 0xFA;
}

void FakeAsioHost::Prime()
{
    std::lock_guard lock(m_lock);
    for (auto& half : m_state.halves) {
        for (uint32_t channel = 0; channel < half.size(); ++channel) {
            auto& buffer = half[channel];
            for (uint32_t frame = 0; frame < buffer.size() / 4; ++frame) {
                // In DoP mode a channel starts with 0x05969600, then 0xFA969600; its phase carries
                // on from half 0 into half 1.
                const uint32_t word = m_dop ? (uint32_t{NextMarker(channel)} << 24) | 0x00969600u : 0u;
                std::memcpy(buffer.data() + size_t{frame} * 4, &word, 4);
            }
        }
    }
}

void FakeAsioHost::HoldInsideSwitch(size_t n)
{
    std::lock_guard lock(m_lock);
    // Switch numbers start at 1, so the initial 0 holds none.
    m_holdAt = n;
}

void FakeAsioHost::HoldInsideMessage()
{
    std::lock_guard lock(m_lock);
    m_holdMessage = true;
    // Clears an earlier Release, which would otherwise end the new wait at once.
    m_release = false;
}

void FakeAsioHost::Release()
{
    std::lock_guard lock(m_lock);
    m_release = true;
    m_released.notify_all();
}

bool FakeAsioHost::IsInsideSwitch() const
{
    std::lock_guard lock(m_lock);
    return m_inside;
}

bool FakeAsioHost::IsInsideMessage() const
{
    std::lock_guard lock(m_lock);
    return m_insideMessage;
}

size_t FakeAsioHost::MessagesAnswered() const
{
    std::lock_guard lock(m_lock);
    return m_answered;
}

std::vector<FakeAsioHost::Switch> FakeAsioHost::Switches() const
{
    std::lock_guard lock(m_lock);
    return m_switches;
}

std::vector<FakeAsioHost::Message> FakeAsioHost::Messages() const
{
    std::lock_guard lock(m_lock);
    return m_messages;
}

std::vector<int32_t> FakeAsioHost::MessageSelectors() const
{
    std::lock_guard lock(m_lock);
    std::vector<int32_t> selectors;
    for (const Message& message : m_messages)
        selectors.push_back(message.selector);
    return selectors;
}

int32_t FakeAsioHost::AsioMessage(int32_t selector, int32_t, void* message, double*)
{
    FakeAsioHost& host = *s_current;
    std::unique_lock lock(host.m_lock);
    host.m_messages.push_back({selector, host.m_state.bufferSwitchRunning.load() != 0,
                               message != nullptr ? static_cast<const char*>(message) : ""});
    if (host.m_holdMessage) {
        // Cleared before waiting, so one request holds one message.
        host.m_holdMessage = false;
        host.m_insideMessage = true;
        host.m_released.wait(lock, [&host] { return host.m_release; });
        host.m_insideMessage = false;
    }
    // Copied under the lock and called outside it: the action may query the host or cause another
    // callback, which would deadlock on this non-recursive mutex.
    if (const std::function<void(int32_t)> act = host.m_act) {
        lock.unlock();
        act(selector);
        lock.lock();
    }
    ++host.m_answered;
    return 1;
}

void FakeAsioHost::OnMessage(std::function<void(int32_t selector)> act)
{
    std::lock_guard lock(m_lock);
    m_act = std::move(act);
}

void FakeAsioHost::BufferSwitch(int32_t half, ASIOBool)
{
    s_current->OnBufferSwitch(half);
}

void FakeAsioHost::OnBufferSwitch(int32_t half)
{
    std::unique_lock lock(m_lock);
    m_switches.push_back({half, m_state.samplePosition.load(), m_state.timeStampNanos.load(), std::this_thread::get_id()});
    const auto number = static_cast<uint32_t>(m_switches.size());
    if (number == m_holdAt) {
        m_inside = true;
        m_released.wait(lock, [this] { return m_release; });
        m_inside = false;
    }
    // The host writes only the buffers it was handed: those of this half.
    auto& buffers = m_state.halves[half];
    for (uint32_t channel = 0; channel < buffers.size(); ++channel) {
        auto& buffer = buffers[channel];
        for (uint32_t frame = 0; frame < buffer.size() / 4; ++frame) {
            // Switch 2, channel 1, frame 3 gives 0x00021003. The fields stay apart while channels
            // are below 16 and frames below 4096.
            const uint32_t word =
                m_dop ? DopWord(NextMarker(channel), number, frame) : SampleWord(number, channel, frame);
            std::memcpy(buffer.data() + size_t{frame} * 4, &word, 4);
        }
    }
    // Signalled last, so a driver woken by it finds the half filled.
    if (m_answers)
        m_state.outputReady.Set();
}

}  // namespace streamtest
