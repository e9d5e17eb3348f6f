// The driver's side of the output engine: the buffer switch and the
// driver's messages.
#include <bit>
#include <cstdint>
#include <cstring>

#include "AppMessages.h"
#include "AsioWrapper.h"
#include "OutputEngine.h"
#include "PlayerPluginIF.h"
#include "memory/PageAllocator.h"

namespace {

constexpr uint8_t kDsdSilence = 0x96;

uint8_t ReverseBits(uint8_t b)
{
    b = static_cast<uint8_t>(((b & 0x55) << 1) | ((b >> 1) & 0x55));
    b = static_cast<uint8_t>(((b & 0x33) << 2) | ((b >> 2) & 0x33));
    return static_cast<uint8_t>((b << 4) | (b >> 4));
}

// Copies DoP words (src may equal dst) and gives each whole word the marker
// that goes on alternating from phase, two words at a time.
void CopyWithDopMarkers(uint8_t* dst, const uint8_t* src, uint32_t bytes, uint8_t& phase)
{
    static_assert(std::endian::native == std::endian::little, "DoP words are little-endian");
    const uint32_t words = bytes / 4;
    const uint64_t first = phase == 0 ? DOP_MARKER_A : DOP_MARKER_B;
    const uint64_t second = phase == 0 ? DOP_MARKER_B : DOP_MARKER_A;
    const uint64_t markers = (first << 24) | (second << 56);
    uint32_t i = 0;
    for (; i + 2 <= words; i += 2) {
        uint64_t pair;
        std::memcpy(&pair, src + 4 * i, 8);
        pair = (pair & 0x00FFFFFF00FFFFFFull) | markers;
        std::memcpy(dst + 4 * i, &pair, 8);
    }
    if (i < words) {
        uint32_t word;
        std::memcpy(&word, src + 4 * i, 4);
        word = (word & 0x00FFFFFFu) | static_cast<uint32_t>(first << 24);
        std::memcpy(dst + 4 * i, &word, 4);
        phase ^= 1;
    }
    if (dst != src)
        std::memcpy(dst + 4 * words, src + 4 * words, bytes % 4);
}

}  // namespace

bool CAsioOutputEngine::IsDopSlot(int slot) const
{
    return m_slots[slot].bIsDSD != 0 && IsNativeDsd(m_slots[slot].bIsDSD) == 0;
}

// Whether the stream of a slot may follow the current one without a gap: the
// device is set up for its rate and mode, it said it may, and it is not being
// replaced (its queues may still hold what it replaces).
bool CAsioOutputEngine::CanContinueWith(int slot) const
{
    const StreamSlot& s = m_slots[slot];
    return m_deviceRate.load() == s.dRate && m_deviceDsdMode.load() == IsNativeDsd(s.bIsDSD) &&
           s.bStreamable.load() != 0 && s.bFlushRequest.load() == 0;
}

void CAsioOutputEngine::FillSilence(uint32_t bytes, int slot, uint8_t* buffer) const
{
    if (buffer == nullptr || bytes == 0)
        return;
    if (IsNativeDsd(m_slots[slot].bIsDSD)) {
        std::memset(buffer, kDsdSilence, bytes);
    } else if (m_slots[slot].bIsDSD != 0) {
        // Two words at a time: 0x05969600 then 0xFA969600, little-endian.
        const uint8_t pair[8] = {0x00, kDsdSilence, kDsdSilence, DOP_MARKER_A,
                                 0x00, kDsdSilence, kDsdSilence, DOP_MARKER_B};
        uint32_t i = 0;
        for (; i + 8 <= bytes; i += 8)
            std::memcpy(buffer + i, pair, 8);
        if (i + 4 <= bytes)
            std::memcpy(buffer + i, pair, 4);
    } else {
        std::memset(buffer, 0, bytes);
    }
}

// Copies stream bytes into a half: DSD bytes for a channel that takes its
// earliest bit in bit 0 are reversed, and DoP words get markers that go on
// alternating from the channel's last word, whatever block they came from.
void CAsioOutputEngine::CopyOut(uint8_t* dst, const uint8_t* src, uint32_t bytes, int channel, ChannelKind kind,
                                int slot)
{
    if (kind == ChannelKind::DsdLsb) {
        for (uint32_t i = 0; i < bytes; ++i)
            dst[i] = ReverseBits(src[i]);
        return;
    }
    if (kind == ChannelKind::Words && IsDopSlot(slot))
        CopyWithDopMarkers(dst, src, bytes, m_dopPhase[channel]);
    else
        std::memcpy(dst, src, bytes);
}

void CAsioOutputEngine::SilenceOut(uint8_t* dst, uint32_t bytes, int channel, ChannelKind kind, int slot)
{
    FillSilence(bytes, slot, dst);
    if (kind == ChannelKind::DsdLsb) {
        for (uint32_t i = 0; i < bytes; ++i)
            dst[i] = ReverseBits(dst[i]);
    } else if (kind == ChannelKind::Words && IsDopSlot(slot)) {
        CopyWithDopMarkers(dst, dst, bytes, m_dopPhase[channel]);
    }
}

// Fills one channel's half from its queue, crossing into the queued stream
// at the end marker when the callback decided it may follow. The rest of the
// half is the silence of the stream it ended in. A channel takes at most as
// many elements from a slot as plan allows, the same for every channel, so
// the last fed channel speaks for all of them about the ends it reached.
void CAsioOutputEngine::FillChannel(uint8_t* half, uint32_t bytes, int channel, ChannelKind kind,
                                    const SwitchPlan& plan, bool lastFed, StreamEnds& ends)
{
    int slot = plan.current;
    std::array<size_t, 2> left = plan.takeable;
    uint32_t pos = 0;
    while (pos < bytes) {
        ChannelPlayState& st = m_channels[slot][channel];
        if (st.pBlock == nullptr) {
            st.nBlockPos = 0;
            ChannelQueues::Element e{};
            if (left[slot] == 0 || !m_queues.Pop(slot, channel, &e))
                break;
            --left[slot];
            m_feederWake.Set();
            if (e.buffer == nullptr) {
                const bool follower = slot != plan.current;
                if (lastFed) {
                    m_queues.Clear(slot);
                    (follower ? ends.follower : ends.current) = true;
                }
                // A queued stream shorter than the rest of the half ends here
                // too; nothing follows it within this callback.
                if (follower || !plan.continueWithOther)
                    break;
                slot = 1 - slot;
                continue;
            }
            if (e.size == 0) {
                platform::FreePages(e.buffer);
                continue;
            }
            st.pBlock = e.buffer;
            st.nBlockLeft = e.size;
        }
        const uint32_t n = std::min(bytes - pos, st.nBlockLeft);
        CopyOut(half + pos, st.pBlock + st.nBlockPos, n, channel, kind, slot);
        pos += n;
        st.nBlockPos += n;
        st.nBlockLeft -= n;
        if (st.nBlockLeft == 0) {
            platform::FreePages(st.pBlock);
            st.pBlock = nullptr;
        }
    }
    if (pos < bytes)
        SilenceOut(half + pos, bytes - pos, channel, kind, slot);
}

void CAsioOutputEngine::BufferSwitch(int32_t index)
{
    m_timerTicks = 0;
    if (!AsioHostDriverListExists() || !m_buffersReady || (index != 0 && index != 1))
        return;

    StreamEnds ends;
    {
        std::lock_guard lock(m_streamMutex);
        // A stream that ended with nothing to follow is reported once the
        // device has played its last half: stopping output any sooner
        // would drop that half and what the device still holds.
        if (m_endSwitchesLeft > 0 && --m_endSwitchesLeft == 0) {
            m_endSwitchesLeft = -1;
            m_host.PostToPlayThread(WM_APP_TRACK_END, 1, 0);
        }
        const int current = m_currentSlot;
        const int other = 1 - current;
        const uint32_t samples = static_cast<uint32_t>(std::max<int32_t>(m_device.preferredSize, 0));

        // What every channel may do in this callback, decided once for all of
        // them: the feeder may queue more while the channels are filled one
        // after another, and a channel that saw it while another did not
        // would fall out of step. So each takes no more elements from a slot
        // than every fed channel's queue held at the start (none at all from
        // the current slot when one was empty: starved), and all go on into
        // the queued stream or none does.
        SwitchPlan plan{current, {SIZE_MAX, SIZE_MAX}, CanContinueWith(other)};
        bool valid = false;
        for (int32_t i = 0; i < m_device.outputBuffers; ++i) {
            const int ch = m_device.bufferInfos[i].channelNum;
            if (!Fed(ch))
                continue;
            valid = valid || m_channels[current][ch].bValid;
            plan.continueWithOther = plan.continueWithOther && m_channels[other][ch].bValid;
            for (int slot = 0; slot < 2; ++slot)
                plan.takeable[slot] = std::min(plan.takeable[slot], m_queues.Size(slot, ch));
        }

        for (int32_t i = 0; i < m_device.outputBuffers; ++i) {
            const ASIOBufferInfo& b = m_device.bufferInfos[i];
            if (b.channelNum >= 8 || b.channelNum < 0 || b.isInput)
                continue;
            auto* half = static_cast<uint8_t*>(b.buffers[index]);
            const ASIOSampleType type = m_device.channelInfos[i].type;
            const ChannelKind kind = KindOf(type);
            const uint32_t bytes = HalfBytes(type, static_cast<int32_t>(samples));
            if (half == nullptr || kind == ChannelKind::Untouched)
                continue;
            if (kind == ChannelKind::Zeros || !Fed(b.channelNum)) {
                std::memset(half, 0, bytes);
                continue;
            }
            // A slot without a described stream plays its silence, never
            // what the half held before.
            if (!valid || !m_channels[current][b.channelNum].bValid) {
                SilenceOut(half, bytes, b.channelNum, kind, current);
                continue;
            }
            FillChannel(half, bytes, b.channelNum, kind, plan, b.channelNum == m_lastFed, ends);
        }

        auto endStream = [this](int slot) { WithdrawStream(slot); };
        if (!ends.current) {
            if (valid)
                m_playedSamples += samples;
        } else {
            m_playedSamples = 0;
            endStream(current);
            if (plan.continueWithOther) {
                m_currentSlot = other;
                m_host.PostToPlayThread(WM_APP_TRACK_END, 0, 0);
                if (ends.follower) {
                    // Over as soon as it began: the play thread hears of both ends.
                    endStream(other);
                    m_host.PostToPlayThread(WM_APP_TRACK_END, 1, 0);
                }
            } else {
                m_endSwitchesLeft = EndDrainSwitches();
            }
        }
    }
    if (m_device.postOutput)
        AsioHostOutputReady();
}

int32_t CAsioOutputEngine::AsioMessage(int32_t selector, int32_t value)
{
    switch (selector) {
    case kAsioSelectorSupported:
        return (value == 2 || value == 3 || value == 5 || value == 6 || value == 7 || value == 8 || value == 10)
                   ? 1
                   : 0;
    case kAsioEngineVersion:
        return 2;
    case kAsioResetRequest:
    case kAsioResyncRequest:
    case kAsioLatenciesChanged:
    case kAsioSupportsTimeInfo:
        return 1;
    case kSelectorDeviceRemoved:
        // Only flags here: the position timer stops playback through the
        // play thread on its next tick; and the device is opened afresh
        // before anything plays again (its buffers may be gone already,
        // also while paused, when no timer runs).
        m_deviceRemoved = true;
        m_deviceRate = 0.0;
        return 1;
    default:
        return 0;
    }
}
