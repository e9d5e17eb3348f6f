// The driver's side of the output engine: the buffer switch and the
// driver's messages.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/messages/AppMessages.h"
#include "core/output/AsioWrapper.h"
#include "core/output/OutputEngine.h"
#include "core/source/AudioErrorText.h"
#include "platform/dsd/DsdPacking.h"
#include "platform/memory/PageAllocator.h"
#include "platform/text/TextConvert.h"
#include "plugins/common/PlayerPluginIF.h"

namespace {

// The upper outUnit bytes of each little-endian 32-bit word.
void NarrowWords(uint8_t* dst, const uint8_t* src, uint32_t words, uint32_t outUnit)
{
    const uint32_t skip = 4 - outUnit;
    for (uint32_t i = 0; i < words; ++i, src += 4, dst += outUnit)
        std::memcpy(dst, src + skip, outUnit);
}

}  // namespace

bool CAsioOutputEngine::IsDopSlot(int slot) const
{
    return m_slots[slot].bIsDSD != 0 && IsNativeDsd(m_slots[slot].bIsDSD) == 0;
}

void CAsioOutputEngine::TellDriverDop(bool dop)
{
    ASIOBool carriesDop = dop ? ASIOTrue : ASIOFalse;
    AsioHostFuture(kSelectorSetDopStream, &carriesDop);
}

// Whether the stream of a slot may follow the current one without a gap: the
// device is set up for its rate and mode, it said it may, and it is not being
// replaced (its queues may still hold what it replaces).
bool CAsioOutputEngine::CanContinueWith(int slot) const
{
    const StreamSlot& s = m_slots[slot];
    return m_deviceRate.load() == s.dRate && m_deviceDsdMode.load() == (IsNativeDsd(s.bIsDSD) ? 1 : 0) &&
           s.bStreamable.load() != 0 && s.bFlushRequest.load() == 0 && StreamFitsOutputs(slot);
}

void CAsioOutputEngine::FillSilence(uint32_t bytes, int slot, uint8_t* buffer) const
{
    if (buffer == nullptr || bytes == 0)
        return;
    if (IsNativeDsd(m_slots[slot].bIsDSD)) {
        platform::dsd::FillNativeSilence(buffer, bytes);
    } else if (m_slots[slot].bIsDSD != 0) {
        // Whole words, their markers from the first.
        uint8_t phase = 0;
        platform::dsd::FillDopSilence(buffer, bytes / 4, phase);
    } else {
        std::memset(buffer, 0, bytes);
    }
}

uint32_t CAsioOutputEngine::OutUnitBytes(ChannelKind kind)
{
    switch (kind) {
    case ChannelKind::Words:
        return 4;
    case ChannelKind::Words24:
        return 3;
    case ChannelKind::Words16:
        return 2;
    default:
        return 1;
    }
}

uint32_t CAsioOutputEngine::QueueUnitBytes(ChannelKind kind)
{
    return IsWordKind(kind) ? 4 : 1;
}

// Whether every fed output carries a slot's samples exactly: a 24- or
// 16-bit output takes no deeper stream, and DoP needs 24 bits.
bool CAsioOutputEngine::StreamFitsOutputs(int slot) const
{
    const StreamSlot& s = m_slots[slot];
    const int channels = std::max(s.nChannels, 1);
    const int width = s.nBlockAlign / channels;
    const bool dop = s.bIsDSD != 0 && IsNativeDsd(s.bIsDSD) == 0;
    for (int32_t i = 0; i < m_device.outputBuffers; ++i) {
        if (!Fed(m_device.bufferInfos[i].channelNum))
            continue;
        const ChannelKind kind = KindOf(m_device.channelInfos[i].type);
        if (!IsWordKind(kind))
            continue;
        const int out = static_cast<int>(OutUnitBytes(kind));
        if ((dop && out < 3) || (!dop && width > out))
            return false;
    }
    return true;
}

// Copies queued units into a half: DSD bytes for a channel that takes its
// earliest bit in bit 0 are reversed; DoP words get markers that go on
// alternating from the channel's last word, whatever block they came from;
// words for a 24- or 16-bit output lose their low bytes, which a stream
// that fits the output leaves zero. The queued block may be rewritten.
void CAsioOutputEngine::CopyOut(uint8_t* dst, uint8_t* src, uint32_t units, int channel, ChannelKind kind, int slot)
{
    if (kind == ChannelKind::DsdLsb) {
        platform::dsd::ReverseBitsOfRun(dst, src, units);
        return;
    }
    if (!IsWordKind(kind)) {
        std::memcpy(dst, src, units);
        return;
    }
    const bool dop = IsDopSlot(slot);
    if (kind == ChannelKind::Words) {
        if (dop)
            platform::dsd::CopyDopWordsWithMarkers(dst, src, units, m_dopPhase[channel]);
        else
            std::memcpy(dst, src, size_t{units} * 4);
        return;
    }
    if (dop)
        platform::dsd::CopyDopWordsWithMarkers(src, src, units, m_dopPhase[channel]);
    NarrowWords(dst, src, units, OutUnitBytes(kind));
}

void CAsioOutputEngine::SilenceOut(uint8_t* dst, uint32_t units, int channel, ChannelKind kind, int slot)
{
    if (!IsWordKind(kind)) {
        FillSilence(units, slot, dst);
        if (kind == ChannelKind::DsdLsb)
            platform::dsd::ReverseBitsOfRun(dst, dst, units);
        return;
    }
    // DoP silence words take their markers on from the channel's last word.
    const bool dop = IsDopSlot(slot);
    const auto fillWords = [&](uint8_t* words, uint32_t n) {
        if (dop)
            platform::dsd::FillDopSilence(words, n, m_dopPhase[channel]);
        else
            FillSilence(n * 4, slot, words);
    };
    if (kind == ChannelKind::Words) {
        fillWords(dst, units);
        return;
    }
    const uint32_t outUnit = OutUnitBytes(kind);
    if (!dop) {
        std::memset(dst, 0, size_t{units} * outUnit);  // PCM silence
        return;
    }
    // DoP on a 24-bit output: the words a piece at a time, then their upper bytes.
    std::array<uint8_t, 1024> words;
    while (units > 0) {
        const uint32_t n = std::min<uint32_t>(units, words.size() / 4);
        fillWords(words.data(), n);
        NarrowWords(dst, words.data(), n, outUnit);
        dst += size_t{n} * outUnit;
        units -= n;
    }
}

CAsioOutputEngine::SlotContent CAsioOutputEngine::Ready(int slot, std::span<const FedOutput> fed,
                                                        uint64_t needed) const
{
    // Every fed channel's queue holds the same buffers (the feeder pushes
    // them as one set), and every channel has taken as much as the others:
    // one channel speaks for all, up to what the shortest queue holds.
    size_t limit = SIZE_MAX;
    for (const FedOutput& o : fed)
        limit = std::min(limit, m_queues.Size(slot, o.channel));
    const FedOutput& reference = fed.back();
    const ChannelPlayState& st = m_channels[slot][reference.channel];
    const uint64_t held = st.block != nullptr ? st.nBlockLeft : 0;
    const uint64_t unit = QueueUnitBytes(reference.kind);
    const uint64_t wanted = needed * unit;
    const ChannelQueues::Content c =
        m_queues.Look(slot, reference.channel, limit, wanted > held ? wanted - held : 0);
    return {(c.bytes + held) / unit, c.ended};
}

void CAsioOutputEngine::TakeUnits(uint8_t* out, uint32_t units, int slot, const FedOutput& o)
{
    ChannelPlayState& st = m_channels[slot][o.channel];
    const uint32_t inUnit = QueueUnitBytes(o.kind);
    const uint32_t outUnit = OutUnitBytes(o.kind);
    while (units > 0) {
        if (st.block == nullptr) {
            bool wasFull = false;
            std::optional<ChannelQueues::Element> e = m_queues.Pop(slot, o.channel, &wasFull);
            if (!e || e->buffer == nullptr)
                return;  // counted by Ready: does not happen
            if (wasFull)
                m_feeder.Wake();  // it may be waiting for room
            if (e->size < inUnit)
                continue;
            st.block = std::move(e->buffer);
            st.nBlockPos = 0;
            st.nBlockLeft = e->size;
        }
        const uint32_t n = std::min(units, st.nBlockLeft / inUnit);
        CopyOut(out, st.block.get() + st.nBlockPos, n, o.channel, o.kind, slot);
        out += size_t{n} * outUnit;
        units -= n;
        st.nBlockPos += n * inUnit;
        st.nBlockLeft -= n * inUnit;
        if (st.nBlockLeft < inUnit) {
            st.block.reset();
            st.nBlockLeft = 0;
        }
    }
}

void CAsioOutputEngine::PopEndMarker(int slot, int channel)
{
    for (;;) {
        const std::optional<ChannelQueues::Element> e = m_queues.Pop(slot, channel);
        if (!e || e->buffer == nullptr)
            return;
    }
}

template <class Predicate>
bool CAsioOutputEngine::WaitInSwitch(std::unique_lock<std::mutex>& lock,
                                     std::chrono::steady_clock::time_point deadline, Predicate ready)
{
    while (!ready()) {
        const auto now = std::chrono::steady_clock::now();
        if (m_switchAbort.load() || now >= deadline)
            return false;
        // Asleep until data, a decision or a stop comes, or the deadline.
        lock.unlock();
        m_switchWake.WaitFor(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        lock.lock();
    }
    return true;
}

void CAsioOutputEngine::FollowerDecided(intptr_t n)
{
    {
        std::lock_guard lock(m_streamMutex);
        m_crossingsDecided = std::max(m_crossingsDecided, n);
    }
    m_switchWake.Set();
}

void CAsioOutputEngine::FillFedOutputs(std::unique_lock<std::mutex>& lock, std::span<const FedOutput> fed,
                                       uint32_t samples, std::chrono::steady_clock::time_point deadline)
{
    const FedOutput& reference = fed.back();
    const uint32_t unitSamples = IsWordKind(reference.kind) ? 1 : 8;
    const uint32_t total = samples / unitSamples;
    int slot = m_currentSlot;
    uint32_t pos = 0;
    // Units of the stream that plays at the end of the switch; whether that
    // stream began (or the last one ended) in this switch.
    uint64_t taken = 0;
    bool restarted = false;

    // After the stream of slot ended: on into the other slot's stream when
    // it may follow. The play thread decides what follows a stream only
    // once it has heard that the stream before began, so that decision may
    // still be on its way; when it does not come in time, the next switch
    // looks again (the rest of this half is silence) rather than ending
    // playback. True when the other stream now plays.
    auto follow = [&](bool mayDefer, bool mayWait) {
        const auto decided = [&] { return m_crossingsDecided >= m_crossingsPosted; };
        if (!(mayWait ? WaitInSwitch(lock, deadline, decided) : decided()) && mayDefer && !m_switchAbort.load()) {
            m_awaitingFollower = true;
            return false;
        }
        m_awaitingFollower = false;
        const int other = 1 - slot;
        if (!SlotValid(other, reference) || !CanContinueWith(other)) {
            m_endSwitchesLeft = EndDrainSwitches();
            return false;
        }
        if (IsDopSlot(other) != IsDopSlot(slot))
            TellDriverDop(IsDopSlot(other));
        slot = other;
        m_currentSlot = other;
        restarted = true;
        m_host.PostToPlayThread(WM_APP_TRACK_END, 0, ++m_crossingsPosted);
        return true;
    };

    if (m_awaitingFollower && !follow(false, true))
        slot = m_currentSlot;
    while (pos < total && SlotValid(slot, reference)) {
        SlotContent c = Ready(slot, fed, total - pos);
        if (c.units < total - pos && !c.ended) {
            // Data on its way (a late block, or the start of a stream that
            // just began) is waited for while the device allows.
            WaitInSwitch(lock, deadline, [&] {
                c = Ready(slot, fed, total - pos);
                return !SlotValid(slot, reference) || c.units >= total - pos || c.ended;
            });
            if (!SlotValid(slot, reference))
                break;
        }
        const auto take = static_cast<uint32_t>(std::min<uint64_t>(c.units, total - pos));
        for (const FedOutput& o : fed)
            TakeUnits(o.half + size_t{pos} * OutUnitBytes(o.kind), take, slot, o);
        pos += take;
        taken += take;
        if (!c.ended || take < c.units)
            break;  // the half is full, or nothing more came in time

        // The stream ends here.
        for (const FedOutput& o : fed)
            PopEndMarker(slot, o.channel);
        m_queues.Clear(slot);
        m_feeder.Wake();  // room again
        WithdrawStream(slot);
        restarted = true;
        taken = 0;
        // With the half full, the next switch may decide as well.
        if (!follow(true, pos < total))
            break;
    }
    if (pos < total)
        for (const FedOutput& o : fed)
            SilenceOut(o.half + size_t{pos} * OutUnitBytes(o.kind), total - pos, o.channel, o.kind, slot);
    // The position counts what was played of the stream, never silence.
    const auto played = static_cast<int64_t>(taken * unitSamples);
    if (restarted)
        m_playedSamples = played;
    else
        m_playedSamples += played;
}

void CAsioOutputEngine::BufferSwitch(int32_t index)
{
    m_timerTicks = 0;
    if (!AsioHostDriverListExists() || !m_buffersReady || (index != 0 && index != 1))
        return;

    {
        std::unique_lock lock(m_streamMutex);
        // A stream that ended with nothing to follow is reported once the
        // device has played its last half: stopping output any sooner
        // would drop that half and what the device still holds.
        if (m_endSwitchesLeft > 0 && --m_endSwitchesLeft == 0) {
            m_endSwitchesLeft = -1;
            m_host.PostToPlayThread(WM_APP_TRACK_END, 1, 0);
        }
        const uint32_t samples = static_cast<uint32_t>(std::max<int32_t>(m_device.preferredSize, 0));
        const double rate = m_device.sampleRate.load();
        const int limitMs = g_nLateDataWaitMs.load();
        const auto wait = limitMs >= 0 ? std::chrono::microseconds(int64_t{limitMs} * 1000)
                          : rate > 0   ? std::chrono::microseconds(static_cast<int64_t>(samples * 5e5 / rate))
                                       : std::chrono::microseconds(0);
        const auto deadline = std::chrono::steady_clock::now() + wait;

        std::array<FedOutput, kMaxChannels> fed{};
        size_t fedCount = 0;
        for (int32_t i = 0; i < m_device.outputBuffers; ++i) {
            const ASIOBufferInfo& b = m_device.bufferInfos[i];
            if (b.channelNum >= kMaxChannels || b.channelNum < 0 || b.isInput)
                continue;
            auto* half = static_cast<uint8_t*>(b.buffers[index]);
            const ASIOSampleType type = m_device.channelInfos[i].type;
            const ChannelKind kind = KindOf(type);
            if (half == nullptr || kind == ChannelKind::Untouched)
                continue;
            if (kind == ChannelKind::Zeros || !Fed(b.channelNum)) {
                std::memset(half, 0, HalfBytes(type, static_cast<int32_t>(samples)));
                continue;
            }
            fed[fedCount++] = {half, b.channelNum, kind};
        }
        if (fedCount > 0)
            FillFedOutputs(lock, std::span<const FedOutput>(fed.data(), fedCount), samples, deadline);
    }
    // A switch that waited for data counts as one that has just happened.
    m_timerTicks = 0;
    if (m_device.postOutput)
        AsioHostOutputReady();
}

int32_t CAsioOutputEngine::AsioMessage(int32_t selector, int32_t value, const void* message)
{
    switch (selector) {
    case kAsioSelectorSupported:
        switch (value) {
        case kAsioEngineVersion:
        case kAsioResetRequest:
        case kAsioResyncRequest:
        case kAsioLatenciesChanged:
        case kAsioSupportsTimeInfo:
        case kAsioSupportsTimeCode:
        case kAsioSupportsInputMonitor:
            return 1;
        default:
            return 0;
        }
    case kAsioEngineVersion:
        return 2;
    case kAsioResetRequest:
    case kAsioResyncRequest:
    case kAsioLatenciesChanged:
    case kAsioSupportsTimeInfo:
        return 1;
    case kSelectorDeviceRemoved: {
        // The device is opened afresh before anything plays again; output
        // that runs or is paused on it ends now, reported once, also when
        // no timer runs (paused) or its buffers are gone already. A driver
        // that says what happened (a write error) is quoted.
        m_deviceRate = 0.0;
        const char* text = static_cast<const char*>(message);
        EndOutput(text != nullptr && *text != '\0'
                      ? GetDeviceFailedText(DeviceName(), platform::Utf8ToUtf16(text))
                      : GetDeviceRemovedText(DeviceName()));
        return 1;
    }
    default:
        return 0;
    }
}
