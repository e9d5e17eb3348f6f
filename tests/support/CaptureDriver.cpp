/*
 * Plays the part of an ASIO driver in memory: it records the calls the host makes, answers them
 * from a configuration the test can change, and keeps what the host writes to its output buffers.
 * The host owns a KitDriver that only forwards, while the test shares the CaptureDriver behind it
 * and can still read the record after the host lets go. The host goes through init, createBuffers
 * and start; then SwitchOnce plays one buffer half at a time, driven by Step or by a worker
 * thread. One mutex guards the state and is not held during host callbacks, gate calls or thread
 * joins. Changes that waiters care about raise m_changes and signal m_changed.
 */
#include "tests/support/CaptureDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace testsupport {
namespace {

using platform::asio::AsioDriverEntry;
using platform::asio::AsioDriverList;
using platform::asio::IAsioDriver;

// The capture driver whose switch runs on this thread, if any.
thread_local const CaptureDriver* t_switching = nullptr;

// Whole rates are printed in full because %g keeps six significant digits: 2822400 would come out
// as 2.8224e+06 in the recorded arguments.
std::string RateText(ASIOSampleRate rate)
{
    char text[64];
    if (std::isfinite(rate) && rate == std::floor(rate) && std::fabs(rate) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", rate);
    else
        std::snprintf(text, sizeof text, "%g", rate);
    return text;
}

std::string HexText(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

// Cuts the text to fit and ends it with a null: with size 32, a text of 40 characters leaves 31
// and the terminator. A null target is left alone.
void CopyText(const std::string& text, char* out, std::size_t size)
{
    if (out == nullptr || size == 0)
        return;
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

bool IsDsdType(ASIOSampleType type)
{
    return type == ASIOSTDSDInt8LSB1 || type == ASIOSTDSDInt8MSB1 || type == ASIOSTDSDInt8NER8;
}

// Bytes of one half of size samples of a channel of this type: room enough
// for 32-bit samples where the type is not known.
std::size_t HalfBytes(ASIOSampleType type, int32_t size)
{
    const auto samples = static_cast<std::size_t>(size);
    // One-bit samples are packed eight to a byte: 512 of them take 64 bytes, against 2048 for
    // 32-bit samples.
    if (IsDsdType(type))
        return samples / 8;
    const uint32_t bytes = AsioSampleBytes(type);
    return (bytes != 0 ? bytes : 4) * samples;
}


// Taken from the steady clock, so stamps do not run backwards when the wall clock is set.
uint64_t NowNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// The object the host kit owns: forwards to the shared capture driver and
// releases it when the kit lets go.
class CaptureDriver::KitDriver final : public IAsioDriver {
public:
    // Attach here and Release in the destructor bracket one host session, so the life of this
    // object is what counts as attached.
    explicit KitDriver(std::shared_ptr<CaptureDriver> driver) : m_driver(std::move(driver)) { m_driver->Attach(); }
    ~KitDriver() override { m_driver->Release(); }
    // A copy would call Release a second time for a single Attach.
    KitDriver(const KitDriver&) = delete;
    KitDriver& operator=(const KitDriver&) = delete;

    ASIOBool init(void* sysHandle) override { return m_driver->init(sysHandle); }
    void getDriverName(char* name) override { m_driver->getDriverName(name); }
    int32_t getDriverVersion() override { return m_driver->getDriverVersion(); }
    void getErrorMessage(char* string) override { m_driver->getErrorMessage(string); }
    ASIOError start() override { return m_driver->start(); }
    ASIOError stop() override { return m_driver->stop(); }
    ASIOError getChannels(int32_t* in, int32_t* out) override { return m_driver->getChannels(in, out); }
    ASIOError getLatencies(int32_t* in, int32_t* out) override { return m_driver->getLatencies(in, out); }
    ASIOError getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize, int32_t* granularity) override
    {
        return m_driver->getBufferSize(minSize, maxSize, preferredSize, granularity);
    }
    ASIOError canSampleRate(ASIOSampleRate rate) override { return m_driver->canSampleRate(rate); }
    ASIOError getSampleRate(ASIOSampleRate* rate) override { return m_driver->getSampleRate(rate); }
    ASIOError setSampleRate(ASIOSampleRate rate) override { return m_driver->setSampleRate(rate); }
    ASIOError getClockSources(ASIOClockSource* clocks, int32_t* count) override
    {
        return m_driver->getClockSources(clocks, count);
    }
    ASIOError setClockSource(int32_t reference) override { return m_driver->setClockSource(reference); }
    ASIOError getSamplePosition(ASIOSamples* position, ASIOTimeStamp* stamp) override
    {
        return m_driver->getSamplePosition(position, stamp);
    }
    ASIOError getChannelInfo(ASIOChannelInfo* info) override { return m_driver->getChannelInfo(info); }
    ASIOError createBuffers(ASIOBufferInfo* infos, int32_t count, int32_t size, ASIOCallbacks* callbacks) override
    {
        return m_driver->createBuffers(infos, count, size, callbacks);
    }
    ASIOError disposeBuffers() override { return m_driver->disposeBuffers(); }
    ASIOError controlPanel() override { return m_driver->controlPanel(); }
    ASIOError future(int32_t selector, void* opt) override { return m_driver->future(selector, opt); }
    ASIOError outputReady() override { return m_driver->outputReady(); }

private:
    std::shared_ptr<CaptureDriver> m_driver;
};

CaptureDriver::CaptureDriver(CaptureDriverConfig config) : m_config(std::move(config))
{
    m_rate = m_config.initialRate;
}

// The worker uses this object, and destroying a joinable std::thread ends the process, so it is
// joined before the members go.
CaptureDriver::~CaptureDriver()
{
    std::unique_lock lock(m_mutex);
    StopSwitchThread(lock);
}

// The entry shares ownership of the driver, and each object it makes wraps that same driver.
// Sessions opened one after another therefore add to one record; two at the same time abort in
// Attach.
AsioDriverEntry CaptureDriver::MakeEntry(const std::string& name, std::shared_ptr<CaptureDriver> driver)
{
    return {name, "Capture driver for tests",
            [driver = std::move(driver)]() -> std::unique_ptr<IAsioDriver> { return std::make_unique<KitDriver>(driver); }};
}

// The change runs under the mutex, so it must not call other methods of this driver. A new
// initialRate counts from the next Attach, and a new mode only when start next makes a thread.
void CaptureDriver::Configure(const std::function<void(CaptureDriverConfig&)>& change)
{
    std::lock_guard lock(m_mutex);
    change(m_config);
}

CaptureDriverConfig CaptureDriver::Config() const
{
    std::lock_guard lock(m_mutex);
    return m_config;
}

// Resets what belongs to a host session. The recorded calls, captured halves, switch total, gate
// and removed state carry over, so a removed device stays removed until Reconnect.
void CaptureDriver::Attach()
{
    std::lock_guard lock(m_mutex);
    if (m_attached) {
        // The host holds two driver objects at once: no run goes on from that.
        std::fprintf(stderr, "a second kit driver object uses the capture driver %s\n", m_config.name.c_str());
        std::abort();
    }
    m_attached = true;
    ++m_driversMade;
    m_initialised = false;
    m_dsdMode = false;
    m_rate = m_config.initialRate;
    m_buffers.clear();
    m_callbacks = {};
    m_running = false;
    Record("make");
}

void CaptureDriver::Release()
{
    std::unique_lock lock(m_mutex);
    Record("release");
    m_running = false;
    // A thread cannot join itself. When the host lets go from inside a switch, the join is left to
    // a later start or to the destructor, and the cleared m_running keeps further switches from
    // happening.
    if (!OnSwitchThread())
        StopSwitchThread(lock);
    m_buffers.clear();
    m_callbacks = {};
    m_initialised = false;
    m_attached = false;
}

// The caller must hold m_mutex. A recorded call also counts as a change, so it wakes a test
// waiting in WaitUntil.
void CaptureDriver::Record(std::string name, std::string args)
{
    m_calls.push_back({std::move(name), std::move(args)});
    ++m_changes;
    m_changed.notify_all();
}

// Inputs have one fixed type. An output takes its entry from the list of the current mode, or that
// mode's default beyond the list: with one entry in pcmTypes, channel 1 is ASIOSTInt32LSB.
// Negative channels get the default too, which lets createBuffers ask before it checks the range.
ASIOSampleType CaptureDriver::TypeOf(int32_t channel, bool input) const
{
    if (input)
        return ASIOSTInt32LSB;
    const auto& types = m_dsdMode ? m_config.dsdTypes : m_config.pcmTypes;
    if (channel >= 0 && static_cast<std::size_t>(channel) < types.size())
        return types[static_cast<std::size_t>(channel)];
    return m_dsdMode ? ASIOSTDSDInt8MSB1 : ASIOSTInt32LSB;
}

// True for the worker thread, and for a thread in Step while the host's callback runs. Comparing
// with this matters because a thread may be inside a switch of another capture driver.
bool CaptureDriver::OnSwitchThread() const
{
    return t_switching == this;
}

// Call it with the lock held and not from the switch thread. The lock is given up during the join,
// so other state may have changed on return. m_threadStop stays set until start clears it.
void CaptureDriver::StopSwitchThread(std::unique_lock<std::mutex>& lock)
{
    if (!m_thread.joinable())
        return;
    m_threadStop = true;
    m_changed.notify_all();
    // Moved out under the lock, so that two callers cannot join the same thread.
    std::thread thread = std::move(m_thread);
    // The worker needs the mutex to see m_threadStop and leave; joining with it held would
    // deadlock.
    lock.unlock();
    thread.join();
    lock.lock();
}

// Plays one half: copies what it needs under the lock, calls the host without it, then locks again
// to collect the output. Returns false, without calling the host, when the driver is stopped,
// removed, without buffers or already in a switch.
bool CaptureDriver::SwitchOnce()
{
    ASIOCallbacks callbacks{};
    int half = 0;
    bool timeInfo = false;
    uint64_t position = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || m_removed || m_buffers.empty() || m_stepping)
            return false;
        // Turns away a Step made while the worker is in a switch, or from inside the callback
        // itself, so halves are played one at a time.
        m_stepping = true;
        callbacks = m_callbacks;
        half = m_nextHalf;
        timeInfo = m_timeInfo;
        // Samples played before this half since start: the third switch of 512 samples gets 1024.
        position = m_runSwitches * static_cast<uint64_t>(m_bufferSize);
    }

    // The worker is marked for its whole life and a caller of Step only during the callback, so
    // the old value is put back rather than null.
    const CaptureDriver* outer = t_switching;
    t_switching = this;
    if (timeInfo) {
        ASIOTime time{};
        time.timeInfo.speed = 1.0;
        // ASIO carries 64-bit numbers as a high and a low word: 0x100000200 becomes 1 and 0x200.
        time.timeInfo.samplePosition = {static_cast<uint32_t>(position >> 32), static_cast<uint32_t>(position)};
        const uint64_t now = NowNs();
        time.timeInfo.systemTime = {static_cast<uint32_t>(now >> 32), static_cast<uint32_t>(now)};
        time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
        // The mutex is not held here, because the host may call stop, getSamplePosition or
        // outputReady from its callback and each of them locks it.
        callbacks.bufferSwitchTimeInfo(&time, half, ASIOTrue);
    } else {
        callbacks.bufferSwitch(half, ASIOTrue);
    }
    t_switching = outer;

    std::lock_guard lock(m_mutex);
    m_stepping = false;
    std::vector<std::span<const uint8_t>> filled;
    // Read only now that the callback has returned and the host has filled the half. If the host
    // released the driver meanwhile, the list is empty and nothing is collected.
    for (const Buffer& buffer : m_buffers) {
        if (buffer.isInput)
            continue;
        // These spans point straight into the live buffers, in the order createBuffers was given
        // the outputs. They are good only during onSwitch, which runs under the lock and so must
        // not call this driver.
        if (m_config.onSwitch)
            filled.emplace_back(buffer.halves[half]);
        if (!m_config.keepHalves)
            continue;
        const auto channel = static_cast<std::size_t>(buffer.channel);
        // Indexed by channel number, not by position in the buffer list: if channel 5 is the only
        // output, the first five entries stay empty.
        if (m_halves.size() <= channel)
            m_halves.resize(channel + 1);
        m_halves[channel].push_back(buffer.halves[half]);
    }
    if (m_config.onSwitch)
        m_config.onSwitch(filled);
    ++m_switches;
    ++m_runSwitches;
    // Switches alternate between the two halves, 0, 1, 0, and so on.
    m_nextHalf = 1 - half;
    ++m_changes;
    m_changed.notify_all();
    return true;
}

// Body of the worker. In lockstep mode it switches when the gate says so; otherwise it switches
// once every freeRunPeriod. It holds the lock except while it calls the gate or SwitchOnce, or
// waits.
void CaptureDriver::RunThread(CaptureMode mode)
{
    t_switching = this;
    std::unique_lock lock(m_mutex);
    auto next = std::chrono::steady_clock::now();
    while (!m_threadStop) {
        if (mode == CaptureMode::Lockstep) {
            // The gate is copied and called unlocked, so it may use the driver's own methods and
            // SetGate may replace it meanwhile.
            const Gate gate = m_gate;
            // Noted before the gate is asked: a Poke or SetGate that arrives between the answer
            // and the wait makes the count differ, and the wait ends at once instead of missing
            // it.
            const uint64_t seen = m_changes;
            lock.unlock();
            // With no gate set the answer is closed, so a lockstep driver does not switch until
            // SetGate supplies one.
            const bool open = gate && gate();
            lock.lock();
            // A stop may have come while the lock was free.
            if (m_threadStop)
                break;
            if (!open) {
                // The device's clock: look at the gate again shortly, or on a poke.
                m_changed.wait_for(lock, m_config.gatePollPeriod, [&] { return m_threadStop || m_changes != seen; });
                continue;
            }
        } else {
            // Each deadline is counted from the last one, not from the wake-up, so small delays do
            // not add up.
            next += m_config.freeRunPeriod;
            if (m_changed.wait_until(lock, next, [&] { return m_threadStop; }))
                break;
            // After a stall the schedule lags by at most one period. With a 10 ms period and a
            // wake-up 50 ms late, next moves to 10 ms before now: one switch follows at once and
            // then the pace is normal, instead of a burst to catch up.
            next = std::max(next, std::chrono::steady_clock::now() - m_config.freeRunPeriod);
        }
        lock.unlock();
        const bool switched = SwitchOnce();
        lock.lock();
        // Without this pause, a gate that stays open would make the loop spin.
        if (!switched)  // stopped, removed or without buffers: idle until stopped
            m_changed.wait_for(lock, std::chrono::milliseconds(1), [&] { return m_threadStop; });
    }
    t_switching = nullptr;
}

// Plays up to n halves on the calling thread and returns how many were played. If the host stops
// during the second of four, that one still counts and the result is 2.
int CaptureDriver::Step(int n)
{
    int done = 0;
    while (done < n && SwitchOnce())
        ++done;
    return done;
}

void CaptureDriver::SetGate(Gate gate)
{
    // Locals are destroyed in reverse order, so the old gate goes after the lock is released, and
    // whatever its captures do on destruction cannot deadlock here.
    Gate previous;  // destroyed unlocked
    std::lock_guard lock(m_mutex);
    previous = std::exchange(m_gate, std::move(gate));
    ++m_changes;
    m_changed.notify_all();
}

// For a gate that depends on something the driver cannot see: call this after changing it, so the
// worker asks again without waiting out gatePollPeriod.
void CaptureDriver::Poke()
{
    std::lock_guard lock(m_mutex);
    ++m_changes;
    m_changed.notify_all();
}

// Marks the device as gone first, so a host that reacts within the message already finds init and
// start refused. The message is sent unlocked for that reason. Returns the host's answer, or 0
// when there is no callback, as before createBuffers. The pointer to why holds only during the
// message.
int32_t CaptureDriver::RemoveDevice(std::string why)
{
    decltype(ASIOCallbacks::asioMessage) message = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_removed = true;
        message = m_callbacks.asioMessage;
        ++m_changes;
        m_changed.notify_all();
    }
    return message != nullptr ? message(kSelectorDeviceRemoved, 0, why.empty() ? nullptr : why.data(), nullptr) : 0;
}

// Removal leaves m_running as it was, so a host that has not stopped since gets switches again
// after this.
void CaptureDriver::Reconnect()
{
    std::lock_guard lock(m_mutex);
    m_removed = false;
    ++m_changes;
    m_changed.notify_all();
}

std::vector<CaptureCall> CaptureDriver::Calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::string> CaptureDriver::CallNames() const
{
    return CallNamesWithout({});
}

// Keeps the order and the repeats of the remaining calls: init, getChannels, init without
// getChannels gives init, init.
std::vector<std::string> CaptureDriver::CallNamesWithout(std::initializer_list<std::string_view> left_out) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const CaptureCall& call : m_calls) {
        if (std::find(left_out.begin(), left_out.end(), call.name) == left_out.end())
            names.push_back(call.name);
    }
    return names;
}

std::size_t CaptureDriver::CountCalls(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_calls.begin(), m_calls.end(), [&](const CaptureCall& c) { return c.name == name; }));
}

void CaptureDriver::ClearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// Counts over all runs and sessions, unlike m_runSwitches, which start sets back to zero.
uint64_t CaptureDriver::Switches() const
{
    std::lock_guard lock(m_mutex);
    return m_switches;
}

// Returns a copy, so the worker can go on adding halves. A channel with nothing captured gives an
// empty list.
std::vector<std::vector<uint8_t>> CaptureDriver::Halves(int32_t channel) const
{
    std::lock_guard lock(m_mutex);
    if (channel < 0 || static_cast<std::size_t>(channel) >= m_halves.size())
        return {};
    return m_halves[static_cast<std::size_t>(channel)];
}

// Joins the halves in the order they were played. Halves does the locking; taking the mutex here
// as well would deadlock.
std::vector<uint8_t> CaptureDriver::Captured(int32_t channel) const
{
    std::vector<uint8_t> stream;
    for (const auto& half : Halves(channel))
        stream.insert(stream.end(), half.begin(), half.end());
    return stream;
}

// The switch total is not touched, so waits based on Switches still hold.
void CaptureDriver::ClearCaptured()
{
    std::lock_guard lock(m_mutex);
    m_halves.clear();
}

bool CaptureDriver::Running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool CaptureDriver::BuffersCreated() const
{
    std::lock_guard lock(m_mutex);
    return !m_buffers.empty();
}

ASIOIoFormatType CaptureDriver::IoFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_dsdMode ? kASIODSDFormat : kASIOPCMFormat;
}

ASIOSampleRate CaptureDriver::SampleRate() const
{
    std::lock_guard lock(m_mutex);
    return m_rate;
}

int32_t CaptureDriver::DriversMade() const
{
    std::lock_guard lock(m_mutex);
    return m_driversMade;
}

// n is compared with the total, not counted from now: to wait for three more, pass Switches() + 3.
// Returns false when the limit runs out first.
bool CaptureDriver::WaitForSwitches(uint64_t n, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_switches >= n; });
}

// The predicate runs unlocked, so it may call the driver's accessors. It is tested at least once,
// even with a limit of zero, and once more after the deadline has passed.
bool CaptureDriver::WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        uint64_t seen = 0;
        {
            std::lock_guard lock(m_mutex);
            // Read before the predicate, so a change made while it runs ends the wait below at
            // once.
            seen = m_changes;
        }
        if (predicate())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // Woken by the driver's own changes; what it cannot see (the host's
        // state) is looked at again every few milliseconds.
        std::unique_lock lock(m_mutex);
        m_changed.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)),
                             [&] { return m_changes != seen; });
    }
}

ASIOBool CaptureDriver::init(void*)
{
    std::lock_guard lock(m_mutex);
    // Recorded before the checks, here and in the other driver methods, so refused calls show up
    // in the record too.
    Record("init");
    if (m_config.initFails || m_removed)
        return ASIOFalse;
    m_initialised = true;
    return ASIOTrue;
}

void CaptureDriver::getDriverName(char* name)
{
    std::lock_guard lock(m_mutex);
    Record("getDriverName");
    // The caller passes a bare pointer, so the field of ASIODriverInfo sets how much may be
    // written.
    CopyText(m_config.name, name, sizeof ASIODriverInfo::name);
}

int32_t CaptureDriver::getDriverVersion()
{
    std::lock_guard lock(m_mutex);
    Record("getDriverVersion");
    return 1;
}

void CaptureDriver::getErrorMessage(char* string)
{
    std::lock_guard lock(m_mutex);
    Record("getErrorMessage");
    // Removal wins over a configured init failure; with neither, the text is empty.
    const char* text = m_removed ? "The capture device was removed." : m_config.initFails ? "Refused by the test." : "";
    CopyText(text, string, sizeof ASIODriverInfo::errorMessage);
}

// Refusals are tested in a fixed order: missing device, configured error, missing buffers. A
// second start while running succeeds and changes nothing, so the position goes on.
ASIOError CaptureDriver::start()
{
    std::unique_lock lock(m_mutex);
    Record("start");
    if (!m_initialised || m_removed)
        return ASE_NotPresent;
    if (m_config.startError != ASE_OK)
        return m_config.startError;
    if (m_buffers.empty())
        return ASE_InvalidMode;
    if (m_running)
        return ASE_OK;
    // Assigning to a std::thread that is still joinable would end the process, so the old one is
    // joined before a new one can be made.
    if (!OnSwitchThread())
        StopSwitchThread(lock);  // one stopped from inside a switch
    m_running = true;
    // Each run begins with half 0 at position 0.
    m_nextHalf = 0;
    m_runSwitches = 0;
    if (m_config.mode == CaptureMode::Step)
        return ASE_OK;
    // Cleared before a thread is made, which would otherwise leave at once. After a stop and start
    // inside one switch, this also takes back the stop, so the worker goes on in its old mode.
    m_threadStop = false;
    if (!m_thread.joinable())  // else started again inside a switch: the thread carries on
        m_thread = std::thread([this, mode = m_config.mode] { RunThread(mode); });
    return ASE_OK;
}

// Also works on a removed device, so the host can tidy up. The buffers stay, and start may follow
// without createBuffers. Off the switch thread, the worker has ended by the time this returns.
ASIOError CaptureDriver::stop()
{
    std::unique_lock lock(m_mutex);
    Record("stop");
    if (!m_initialised)
        return ASE_NotPresent;
    m_running = false;
    if (OnSwitchThread()) {
        // Inside a switch: the thread ends after it (joined later).
        m_threadStop = true;
        m_changed.notify_all();
        return ASE_OK;
    }
    StopSwitchThread(lock);
    return ASE_OK;
}

ASIOError CaptureDriver::getChannels(int32_t* numInputChannels, int32_t* numOutputChannels)
{
    std::lock_guard lock(m_mutex);
    Record("getChannels");
    if (!m_initialised)
        return ASE_NotPresent;
    if (numInputChannels == nullptr || numOutputChannels == nullptr)
        return ASE_InvalidParameter;
    *numInputChannels = m_config.inputChannels;
    *numOutputChannels = m_config.outputChannels;
    return ASE_OK;
}

// Both latencies are one half: the size in use once buffers exist, the preferred size before that.
ASIOError CaptureDriver::getLatencies(int32_t* inputLatency, int32_t* outputLatency)
{
    std::lock_guard lock(m_mutex);
    Record("getLatencies");
    if (!m_initialised)
        return ASE_NotPresent;
    if (inputLatency == nullptr || outputLatency == nullptr)
        return ASE_InvalidParameter;
    *inputLatency = *outputLatency = m_buffers.empty() ? m_config.preferredSize : m_bufferSize;
    return ASE_OK;
}

// Equal limits and a granularity of 0 offer the host a single size. createBuffers itself takes
// other positive sizes.
ASIOError CaptureDriver::getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize, int32_t* granularity)
{
    std::lock_guard lock(m_mutex);
    Record("getBufferSize");
    if (!m_initialised)
        return ASE_NotPresent;
    if (minSize == nullptr || maxSize == nullptr || preferredSize == nullptr || granularity == nullptr)
        return ASE_InvalidParameter;
    *minSize = *maxSize = *preferredSize = m_config.preferredSize;
    *granularity = 0;
    return ASE_OK;
}

ASIOError CaptureDriver::canSampleRate(ASIOSampleRate sampleRate)
{
    std::lock_guard lock(m_mutex);
    Record("canSampleRate", RateText(sampleRate));
    if (!m_initialised)
        return ASE_NotPresent;
    if (m_config.canSampleRateError != ASE_OK)
        return m_config.canSampleRateError;
    const auto& rates = m_config.rates;
    // An empty list accepts every rate above zero. Otherwise the match is exact: with 44100 and
    // 48000 listed, 96000 gets ASE_NoClock.
    const bool accepted = rates.empty() ? sampleRate > 0.0 : std::find(rates.begin(), rates.end(), sampleRate) != rates.end();
    return accepted ? ASE_OK : ASE_NoClock;
}

ASIOError CaptureDriver::getSampleRate(ASIOSampleRate* sampleRate)
{
    std::lock_guard lock(m_mutex);
    Record("getSampleRate");
    if (!m_initialised)
        return ASE_NotPresent;
    if (sampleRate == nullptr)
        return ASE_InvalidParameter;
    *sampleRate = m_rate;
    return ASE_OK;
}

// Applies the same rule as canSampleRate but not its configured error. A refused rate leaves the
// old one in place. The rate does not set the pace of switches, which comes from the mode and its
// period or gate.
ASIOError CaptureDriver::setSampleRate(ASIOSampleRate sampleRate)
{
    std::lock_guard lock(m_mutex);
    Record("setSampleRate", RateText(sampleRate));
    if (!m_initialised)
        return ASE_NotPresent;
    const auto& rates = m_config.rates;
    const bool accepted = rates.empty() ? sampleRate > 0.0 : std::find(rates.begin(), rates.end(), sampleRate) != rates.end();
    if (!accepted)
        return ASE_NoClock;
    m_rate = sampleRate;
    return ASE_OK;
}

ASIOError CaptureDriver::getClockSources(ASIOClockSource* clocks, int32_t* numSources)
{
    std::lock_guard lock(m_mutex);
    Record("getClockSources");
    // numSources goes in as the room in clocks and comes out as the number filled.
    if (clocks == nullptr || numSources == nullptr || *numSources < 1)
        return ASE_InvalidParameter;
    // Zeroing also sets index to 0, the one reference that setClockSource accepts.
    clocks[0] = ASIOClockSource{};
    clocks[0].associatedChannel = -1;
    clocks[0].associatedGroup = -1;
    clocks[0].isCurrentSource = ASIOTrue;
    CopyText("Internal", clocks[0].name, sizeof clocks[0].name);
    *numSources = 1;
    return ASE_OK;
}

ASIOError CaptureDriver::setClockSource(int32_t reference)
{
    std::lock_guard lock(m_mutex);
    Record("setClockSource", std::to_string(reference));
    return reference == 0 ? ASE_OK : ASE_InvalidParameter;
}

ASIOError CaptureDriver::getSamplePosition(ASIOSamples* samplePosition, ASIOTimeStamp* timeStamp)
{
    std::lock_guard lock(m_mutex);
    Record("getSamplePosition");
    if (samplePosition == nullptr || timeStamp == nullptr)
        return ASE_InvalidParameter;
    if (!m_running)
        return ASE_SPNotAdvancing;
    // m_runSwitches goes up only after the callback, so a call from inside a switch gets that
    // switch's own position: 512 during the third switch of 256 samples.
    const uint64_t position = m_runSwitches * static_cast<uint64_t>(m_bufferSize);
    const uint64_t now = NowNs();
    *samplePosition = {static_cast<uint32_t>(position >> 32), static_cast<uint32_t>(position)};
    *timeStamp = {static_cast<uint32_t>(now >> 32), static_cast<uint32_t>(now)};
    return ASE_OK;
}

ASIOError CaptureDriver::getChannelInfo(ASIOChannelInfo* info)
{
    std::lock_guard lock(m_mutex);
    // Handled apart because the recorded arguments are read from info.
    if (info == nullptr) {
        Record("getChannelInfo");
        return ASE_InvalidParameter;
    }
    Record("getChannelInfo", std::to_string(info->channel) + (info->isInput ? ",in" : ",out"));
    if (!m_initialised)
        return ASE_NotPresent;
    const bool input = info->isInput != ASIOFalse;
    if (info->channel < 0 || info->channel >= (input ? m_config.inputChannels : m_config.outputChannels))
        return ASE_InvalidParameter;
    // A channel is active when it has a buffer, whether or not the driver runs.
    info->isActive = std::any_of(m_buffers.begin(), m_buffers.end(),
                                 [&](const Buffer& b) { return b.isInput == input && b.channel == info->channel; })
                         ? ASIOTrue
                         : ASIOFalse;
    info->channelGroup = 0;
    info->type = TypeOf(info->channel, input);
    // Names count from one: output channel 0 is "Capture out 1".
    std::snprintf(info->name, sizeof info->name, "Capture %s %d", input ? "in" : "out", static_cast<int>(info->channel) + 1);
    return ASE_OK;
}

// Time info is used when the host has that callback, says it supports the selector and then
// answers 1 to it. All channels are checked before anything is stored, so a refused call leaves
// the driver and the host's pointers as they were.
ASIOError CaptureDriver::createBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                                       ASIOCallbacks* callbacks)
{
    // The host is asked before the lock is taken: it may call back.
    const bool timeInfo = callbacks != nullptr && callbacks->bufferSwitchTimeInfo != nullptr &&
                          callbacks->asioMessage != nullptr &&
                          callbacks->asioMessage(kAsioSelectorSupported, kAsioSupportsTimeInfo, nullptr, nullptr) == 1 &&
                          callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) == 1;

    std::lock_guard lock(m_mutex);
    Record("createBuffers", std::to_string(numChannels) + "," + std::to_string(bufferSize));
    if (!m_initialised)
        return ASE_NotPresent;
    if (m_config.createBuffersError != ASE_OK)
        return m_config.createBuffersError;
    if (!m_buffers.empty())
        return ASE_InvalidMode;
    if (bufferInfos == nullptr || numChannels <= 0 || bufferSize <= 0 || callbacks == nullptr ||
        (callbacks->bufferSwitch == nullptr && callbacks->bufferSwitchTimeInfo == nullptr))
        return ASE_InvalidParameter;

    std::vector<Buffer> buffers;
    for (int32_t i = 0; i < numChannels; ++i) {
        const ASIOBufferInfo& info = bufferInfos[i];
        const bool input = info.isInput != ASIOFalse;
        const bool known = info.channelNum >= 0 &&
                           info.channelNum < (input ? m_config.inputChannels : m_config.outputChannels);
        // An input and an output may share a number; only a repeat in the same direction is
        // refused.
        const bool repeated = std::any_of(buffers.begin(), buffers.end(), [&](const Buffer& b) {
            return b.isInput == input && b.channel == info.channelNum;
        });
        const ASIOSampleType type = TypeOf(info.channelNum, input);
        // Eight DSD samples share a byte, so a size such as 100 would end in the middle of one.
        if (!known || repeated || (IsDsdType(type) && bufferSize % 8 != 0))
            return ASE_InvalidParameter;
        const std::size_t bytes = HalfBytes(type, bufferSize);
        buffers.push_back({input, info.channelNum, type, {std::vector<uint8_t>(bytes), std::vector<uint8_t>(bytes)}});
    }
    m_buffers = std::move(buffers);
    for (int32_t i = 0; i < numChannels; ++i) {
        // The host writes through these pointers until the buffers are cleared, so m_buffers must
        // not be resized or its halves reallocated in between.
        bufferInfos[i].buffers[0] = m_buffers[static_cast<std::size_t>(i)].halves[0].data();
        bufferInfos[i].buffers[1] = m_buffers[static_cast<std::size_t>(i)].halves[1].data();
    }
    m_bufferSize = bufferSize;
    // Copied, so the host's structure need not outlive this call.
    m_callbacks = *callbacks;
    // Without bufferSwitch the time info callback is the only one to call, whatever the host
    // answered.
    m_timeInfo = timeInfo || callbacks->bufferSwitch == nullptr;
    return ASE_OK;
}

ASIOError CaptureDriver::disposeBuffers()
{
    std::unique_lock lock(m_mutex);
    Record("disposeBuffers");
    if (!m_initialised)
        return ASE_NotPresent;
    if (m_buffers.empty())
        return ASE_InvalidMode;
    if (OnSwitchThread())
        return ASE_InvalidMode;  // the host is writing into them
    // The worker is stopped before the memory goes, since a callback in progress may still be
    // writing to it.
    m_running = false;
    StopSwitchThread(lock);
    m_buffers.clear();
    // From here on RemoveDevice has no host to tell and returns 0.
    m_callbacks = {};
    return ASE_OK;
}

ASIOError CaptureDriver::controlPanel()
{
    std::lock_guard lock(m_mutex);
    Record("controlPanel");
    return ASE_NotPresent;
}

ASIOError CaptureDriver::future(int32_t selector, void* opt)
{
    std::lock_guard lock(m_mutex);
    const bool ioFormat = selector == kAsioCanDoIoFormat || selector == kAsioSetIoFormat || selector == kAsioGetIoFormat;
    auto* format = static_cast<ASIOIoFormat*>(opt);
    std::string args = HexText(selector);
    // A get request only fills FormatType in, so the value it arrives with is not recorded.
    if (ioFormat && format != nullptr && selector != kAsioGetIoFormat)
        args += "," + std::to_string(format->FormatType);
    Record("future", args);
    if (!m_initialised)
        return ASE_NotPresent;
    if (!ioFormat || !m_config.understandsIoFormat)
        return ASE_NotPresent;
    if (format == nullptr)
        return ASE_InvalidParameter;

    // PCM is always on offer, DSD only when the configuration says so.
    const bool offered = format->FormatType == kASIOPCMFormat || (format->FormatType == kASIODSDFormat && m_config.offersDsd);
    switch (selector) {
    case kAsioCanDoIoFormat:
        return offered ? ASE_SUCCESS : ASE_NotPresent;
    case kAsioSetIoFormat:
        // Acts as a driver that claims success but does not switch, even for a format not on
        // offer; a get request then still reports the old one.
        if (m_config.ignoresSetIoFormat)
            return ASE_SUCCESS;
        if (!offered)
            return ASE_NotPresent;
        // Takes effect through TypeOf, in getChannelInfo and the next createBuffers. Buffers that
        // already exist keep their type and size.
        m_dsdMode = format->FormatType == kASIODSDFormat;
        return ASE_SUCCESS;
    default:  // kAsioGetIoFormat
        format->FormatType = m_dsdMode ? kASIODSDFormat : kASIOPCMFormat;
        return ASE_SUCCESS;
    }
}

// Recorded and answered, but without effect on timing: a half is collected when the callback
// returns.
ASIOError CaptureDriver::outputReady()
{
    std::lock_guard lock(m_mutex);
    Record("outputReady");
    if (!m_initialised)
        return ASE_NotPresent;
    return m_config.outputReadyOk ? ASE_OK : ASE_NotPresent;
}

ExtraDriversScope::ExtraDriversScope(std::vector<AsioDriverEntry> entries)
{
    // The provider returns a copy each time, so it can be asked repeatedly. Entries from MakeEntry
    // keep their drivers alive as long as the provider holds them.
    AsioDriverList::SetExtraDrivers([entries = std::move(entries)] { return entries; });
}

ExtraDriversScope::~ExtraDriversScope()
{
    // No earlier provider was saved, so none is put back: use one scope at a time.
    AsioDriverList::SetExtraDrivers(nullptr);
}

}  // namespace testsupport
