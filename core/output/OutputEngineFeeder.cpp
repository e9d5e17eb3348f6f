// The feeder thread: splits loader blocks into per-channel buffers of
// 32-bit words or DSD bytes and queues them, running ahead of playback and
// crossing into the queued stream as soon as the current one ends.
#include <algorithm>
#include <cstring>

#include "core/messages/AppMessages.h"
#include "core/output/OutputEngine.h"
#include "platform/memory/PageAllocator.h"

namespace {

// A queue holds at most this many buffers; the first start waits for this many.
constexpr size_t kFirstDataBuffers = 30;

enum class Room { Free, Stop, Flush };

// Copies one channel's samples out of interleaved frames into 32-bit words
// (narrower samples left-aligned, low bytes zero). 8-bit samples are
// unsigned, 128 being zero: (s - 128) << 24, whose top byte is s ^ 0x80.
template <uint32_t SampleBytes>
void SplitChannel(uint8_t* out, const uint8_t* in, uint32_t frames, uint32_t frameBytes)
{
    for (uint32_t f = 0; f < frames; ++f, out += 4, in += frameBytes) {
        if constexpr (SampleBytes == 4) {
            std::memcpy(out, in, 4);
        } else if constexpr (SampleBytes == 3) {
            out[0] = 0;
            out[1] = in[0];
            out[2] = in[1];
            out[3] = in[2];
        } else if constexpr (SampleBytes == 2) {
            out[0] = 0;
            out[1] = 0;
            out[2] = in[0];
            out[3] = in[1];
        } else {
            static_assert(SampleBytes == 1);
            out[0] = 0;
            out[1] = 0;
            out[2] = 0;
            out[3] = static_cast<uint8_t>(in[0] ^ 0x80u);
        }
    }
}

// The bytes one sample of a channel takes in the stream's frames: 1 to 4;
// any other width (no source delivers one) is read as 16-bit.
uint32_t SampleBytesOf(int width)
{
    return width >= 1 && width <= 4 ? static_cast<uint32_t>(width) : 2;
}

}  // namespace

uint8_t* CAsioOutputEngine::NewFillBuffer(int slot, bool silent)
{
    auto* buffer =
        static_cast<uint8_t*>(platform::AllocatePages(kChannelBufferBytes, platform::PageFill::Unspecified));
    if (buffer != nullptr && silent) {
        std::lock_guard lock(m_streamMutex);
        FillSilence(kChannelBufferBytes, slot, buffer);
    }
    return buffer;
}

void CAsioOutputEngine::ReleaseFillBuffers()
{
    for (auto& slot : m_channels) {
        for (ChannelPlayState& c : slot) {
            if (c.pFillBuffer != nullptr)
                platform::FreePages(c.pFillBuffer);
            c.pFillBuffer = nullptr;
        }
    }
}

void CAsioOutputEngine::FeederThread()
{
    uint32_t mask = 0;
    for (int ch = 0; ch < 8; ++ch)
        if (Fed(ch))
            mask |= 1u << ch;
    int s = m_currentSlot;
    uint32_t fillPos = 0;
    uint8_t* held = nullptr;
    // The slot whose end marker the feeder pushed before it came to s (none
    // at the start), and whether it has taken a data block of s since.
    int cameFrom = -1;
    bool takenOnS = false;
    bool healthy = false;  // false once a fill buffer could not be had
    // The kind of silence and the stream channel count the fill buffers of
    // each slot were prepared for.
    std::array<int, 2> silenceKind{-1, -1};
    std::array<int, 2> preparedChannels{-1, -1};

    auto giveBack = [&] {
        if (held != nullptr)
            m_host.ReleaseLoaderBlock(held);
        held = nullptr;
    };
    auto kindOf = [&](int slot) {
        std::lock_guard lock(m_streamMutex);
        return IsNativeDsd(m_slots[slot].bIsDSD) ? 2 : m_slots[slot].bIsDSD != 0 ? 1 : 0;
    };
    auto channelsOf = [&](int slot) {
        std::lock_guard lock(m_streamMutex);
        return std::max(m_slots[slot].nChannels, 1);
    };
    // New fill buffers for every fed channel of a slot: silent where the
    // stream has no channel, to be written whole where it has one (a last
    // buffer goes out with only the bytes written). False when memory ran
    // out: nothing is written through a missing buffer.
    auto prepare = [&](int slot) {
        const int channels = channelsOf(slot);
        for (int ch = 0; ch < 8; ++ch) {
            ChannelPlayState& c = m_channels[slot][ch];
            if (c.pFillBuffer != nullptr)
                platform::FreePages(c.pFillBuffer);
            c.pFillBuffer = (mask & (1u << ch)) ? NewFillBuffer(slot, ch >= channels) : nullptr;
            if ((mask & (1u << ch)) && c.pFillBuffer == nullptr)
                return false;
        }
        silenceKind[slot] = kindOf(slot);
        preparedChannels[slot] = channels;
        return true;
    };
    // Requests to throw a replaced stream away (ReplaceQueuedStream). The
    // play thread starts the replacement's loader only once a request has
    // been served, so whatever the feeder takes of a slot while a request
    // for it is pending belongs to the old stream.
    auto flushRequested = [&](int slot) { return m_slots[slot].bFlushRequest.load() != 0; };
    auto serveFlush = [&](int slot) {
        m_queues.Clear(slot);
        m_slots[slot].bFlushRequest = 0;
        m_flushServed.Set();
    };
    // The feeder (re)starts on a slot with empty fill buffers: nothing of an
    // old stream stays in them.
    auto restartOn = [&](int slot) {
        s = slot;
        fillPos = 0;
        healthy = prepare(s);
    };
    // A request for the slot the feeder came from, when it has taken nothing
    // since: it had fed the old stream whole and gone on to the playing slot,
    // whose next data comes only after the replacement has played, so it
    // goes back for the replacement.
    auto goesBackFor = [&](int slot) { return slot != s && slot == cameFrom && !takenOnS; };
    // Between blocks: every request.
    auto serveFlushes = [&] {
        for (int slot = 0; slot < 2; ++slot) {
            if (!flushRequested(slot))
                continue;
            if (slot == s) {
                restartOn(s);
            } else if (goesBackFor(slot)) {
                cameFrom = -1;
                restartOn(slot);
            }
            serveFlush(slot);
        }
    };
    // Half-way through a block or an end: a request for the other slot that
    // needs no move is served at once; the rest wait for the next pass.
    auto serveOtherFlush = [&] {
        const int other = 1 - s;
        if (flushRequested(other) && !goesBackFor(other))
            serveFlush(other);
    };
    // Room in every fed queue of s; Flush when s itself is to be thrown away.
    auto waitForRoom = [&] {
        for (;;) {
            if (flushRequested(s))
                return Room::Flush;
            size_t largest = 0;
            for (int ch = 0; ch < 8; ++ch)
                if (mask & (1u << ch))
                    largest = std::max(largest, m_queues.Size(s, ch));
            if (largest < ChannelQueues::kCapacity)
                return Room::Free;
            if (m_feederStop.IsSet())
                return Room::Stop;
            serveOtherFlush();
            m_feederWake.WaitFor(std::chrono::milliseconds(1));
        }
    };
    auto push = [&](const std::array<ChannelQueues::Element, 8>& set) {
        if (m_queues.PushSet(s, set, mask) >= kFirstDataBuffers)
            m_firstData.Set();
        m_switchWake.Set();
    };

    m_queues.Clear(s);
    healthy = prepare(s);
    while (healthy && !m_feederStop.IsSet()) {
        giveBack();
        serveFlushes();
        if (!healthy)
            break;
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!m_host.PopLoaderBlock(s, &data, &size)) {
            m_feederWake.WaitFor(std::chrono::milliseconds(1));
            continue;
        }

        if (data == nullptr) {
            // The stream's data is over: its last buffers, its end markers,
            // and on to the other slot. (A stream thrown away meanwhile ends
            // nowhere: the next pass serves the request.)
            std::array<ChannelQueues::Element, 8> last{};
            for (int ch = 0; ch < 8; ++ch)
                last[ch] = {m_channels[s][ch].pFillBuffer, fillPos};
            Room room = waitForRoom();
            if (room == Room::Stop)
                break;
            if (room == Room::Flush)
                continue;
            push(last);
            for (ChannelPlayState& c : m_channels[s])
                c.pFillBuffer = nullptr;
            room = waitForRoom();
            if (room == Room::Stop)
                break;
            if (room == Room::Flush)
                continue;
            push({});
            m_firstData.Set();
            cameFrom = s;
            takenOnS = false;
            restartOn(1 - s);
            ++m_feederHandled;
            continue;
        }

        held = data;
        takenOnS = true;
        int n, w;
        {
            std::lock_guard lock(m_streamMutex);
            n = std::max(m_slots[s].nChannels, 1);
            w = m_slots[s].nBlockAlign / n;
        }
        if (fillPos == 0 && (silenceKind[s] != kindOf(s) || preparedChannels[s] != n)) {
            healthy = prepare(s);
            if (!healthy)
                break;
        }
        const uint32_t sampleBytes = SampleBytesOf(w);
        const uint32_t frameBytes = static_cast<uint32_t>(n) * sampleBytes;
        const uint32_t frames = size / frameBytes;
        const uint8_t* in = data;
        uint32_t done = 0;
        bool stopped = false;
        while (done < frames) {
            // As many frames as fit in the fill buffers, one channel at a time.
            const uint32_t run = std::min(frames - done, (kChannelBufferBytes - fillPos) / 4);
            for (int c = 0; c < std::min(n, 8); ++c) {
                if ((mask & (1u << c)) == 0)
                    continue;
                uint8_t* out = m_channels[s][c].pFillBuffer + fillPos;
                const uint8_t* from = in + static_cast<uint32_t>(c) * sampleBytes;
                if (sampleBytes == 4)
                    SplitChannel<4>(out, from, run, frameBytes);
                else if (sampleBytes == 3)
                    SplitChannel<3>(out, from, run, frameBytes);
                else if (sampleBytes == 2)
                    SplitChannel<2>(out, from, run, frameBytes);
                else
                    SplitChannel<1>(out, from, run, frameBytes);
            }
            in += run * frameBytes;
            done += run;
            fillPos += run * 4;
            if (fillPos < kChannelBufferBytes)
                continue;
            fillPos = 0;
            serveOtherFlush();
            const Room room = waitForRoom();
            // Stopped; or the stream was replaced: the rest of the block is
            // dropped and the next pass throws away what was queued of it.
            stopped = room == Room::Stop;
            if (room != Room::Free)
                break;
            std::array<ChannelQueues::Element, 8> full{};
            for (int ch = 0; ch < 8; ++ch)
                full[ch] = {m_channels[s][ch].pFillBuffer, kChannelBufferBytes};
            push(full);
            for (ChannelPlayState& c : m_channels[s])
                c.pFillBuffer = nullptr;
            healthy = prepare(s);
            if (!healthy)
                break;
        }
        if (stopped)
            break;
        {
            std::lock_guard lock(m_streamMutex);
            for (ChannelPlayState& c : m_channels[s])
                c.nFedBytes += uint64_t{done} * 4;
        }
        ++m_feederHandled;
    }

    if (!healthy && !m_feederStop.IsSet() && m_outputActive.exchange(false))
        m_host.PostToPlayThread(WM_APP_STOP, 0, 0);  // out of memory
    m_firstData.Set();
    giveBack();
    for (StreamSlot& slot : m_slots)
        slot.bFlushRequest = 0;
    m_flushServed.Set();
    std::lock_guard lock(m_streamMutex);
    ReleaseFillBuffers();
}
