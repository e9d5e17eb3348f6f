#include "core/output/Feeder.h"

#include <algorithm>
#include <cstring>

#include "core/output/OutputEngine.h"
#include "core/output/SampleWord.h"
#include "core/output/StereoSplit.h"
#include "platform/memory/PageAllocator.h"
#include "platform/threads/StageCpu.h"

namespace {

// A queue holds at most this many buffers; the first start waits for this many.
constexpr size_t kFirstDataBuffers = 30;
// The feeder sleeps until it is woken (loader data, room in a queue, a
// request, a stop); this only bounds a sleep whose wake-up went missing.
constexpr std::chrono::milliseconds kLongestSleep{100};

// Copies one channel's samples out of interleaved frames into words.
template <uint32_t SampleBytes>
void SplitChannel(uint8_t* out, const uint8_t* in, uint32_t frames, uint32_t frameBytes)
{
    for (uint32_t f = 0; f < frames; ++f, out += 4, in += frameBytes) {
        const uint32_t w = SampleWord<SampleBytes>(in);
        std::memcpy(out, &w, 4);
    }
}

// The bytes one sample of a channel takes in the stream's frames: 1 to 4;
// any other width (no source delivers one) is read as 16-bit.
uint32_t SampleBytesOf(int width)
{
    return width >= 1 && width <= 4 ? static_cast<uint32_t>(width) : 2;
}

// The outputs a stream of this many channels plays on: one output per
// channel, except that a one-channel stream plays on the first two, so that
// both speakers of a stereo device sound.
int OutputsPlayed(int channels)
{
    return channels == 1 ? 2 : channels;
}

// The stream channel an output plays (the output lies below OutputsPlayed).
int StreamChannelOf(int output, int channels)
{
    return channels == 1 ? 0 : output;
}

}  // namespace

void Feeder::Start()
{
    m_stop.Reset();
    m_firstData.Reset();
    m_thread = std::thread([this] { Run(); });
}

void Feeder::Stop()
{
    m_stop.Set();
    m_wake.Set();
    if (m_thread.joinable())
        m_thread.join();
    m_stop.Reset();
}

platform::PageBlock Feeder::NewFillBuffer(int slot, bool silent)
{
    platform::PageBlock buffer =
        platform::AllocatePageBlock(CAsioOutputEngine::kChannelBufferBytes, platform::PageFill::Unspecified);
    if (buffer != nullptr && silent) {
        std::lock_guard lock(m_engine.m_streamMutex);
        m_engine.FillSilence(CAsioOutputEngine::kChannelBufferBytes, slot, buffer.get());
    }
    return buffer;
}

void Feeder::ReleaseFillBuffers()
{
    for (auto& slot : m_fill)
        for (platform::PageBlock& buffer : slot)
            buffer.reset();
}

Feeder::SlotShape Feeder::ShapeOf(int slot) const
{
    std::lock_guard lock(m_engine.m_streamMutex);
    const StreamSlot& s = m_engine.m_slots[slot];
    const int channels = std::max(s.nChannels, 1);
    return {channels, m_engine.IsNativeDsd(s.bIsDSD) ? 2 : s.bIsDSD != 0 ? 1 : 0, s.nBlockAlign / channels};
}

// New fill buffers for every fed channel of a slot: silent where the stream
// plays nothing, to be written whole where it plays (a last buffer goes out
// with only the bytes written). False when memory ran out: nothing is
// written through a missing buffer.
bool Feeder::Prepare(int slot, const SlotShape& shape)
{
    const int channels = shape.channels;
    const int played = OutputsPlayed(channels);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        platform::PageBlock& buffer = m_fill[slot][ch];
        buffer.reset();
        if ((m_mask & (1u << ch)) == 0)
            continue;
        buffer = NewFillBuffer(slot, ch >= played);
        if (buffer == nullptr)
            return false;
    }
    m_silenceKind[slot] = shape.silenceKind;
    m_preparedChannels[slot] = channels;
    return true;
}

// Requests to throw a replaced stream away (ReplaceQueuedStream). The play
// thread starts the replacement's loader only once a request has been
// served, so whatever the feeder takes of a slot while a request for it is
// pending belongs to the old stream.
bool Feeder::FlushRequested(int slot) const
{
    return m_engine.m_slots[slot].bFlushRequest.load() != 0;
}

void Feeder::ServeFlush(int slot)
{
    m_engine.m_queues.Clear(slot);
    m_engine.m_slots[slot].bFlushRequest = 0;
    m_flushServed.Set();
}

// The feeder (re)starts on a slot with empty fill buffers: nothing of an old
// stream stays in them.
void Feeder::RestartOn(int slot)
{
    m_slot = slot;
    m_fillPos = 0;
    m_healthy = Prepare(m_slot);
}

// A request for the slot the feeder came from, when it has taken nothing
// since: it had fed the old stream whole and gone on to the playing slot,
// whose next data comes only after the replacement has played, so it goes
// back for the replacement.
bool Feeder::GoesBackFor(int slot) const
{
    return slot != m_slot && slot == m_cameFrom && !m_takenOnSlot;
}

// Between blocks: every request.
void Feeder::ServeFlushes()
{
    for (int slot = 0; slot < kStreamSlots; ++slot) {
        if (!FlushRequested(slot))
            continue;
        if (slot == m_slot) {
            RestartOn(m_slot);
        } else if (GoesBackFor(slot)) {
            m_cameFrom = -1;
            RestartOn(slot);
        }
        ServeFlush(slot);
    }
}

// Half-way through a block or an end: a request for the other slot that
// needs no move is served at once; the rest wait for the next pass.
void Feeder::ServeOtherFlush()
{
    const int other = 1 - m_slot;
    if (FlushRequested(other) && !GoesBackFor(other))
        ServeFlush(other);
}

// Room in every fed queue of the slot; Flush when the slot itself is to be
// thrown away.
Feeder::Room Feeder::WaitForRoom()
{
    for (;;) {
        if (FlushRequested(m_slot))
            return Room::Flush;
        size_t largest = 0;
        for (int ch = 0; ch < kMaxChannels; ++ch)
            if (m_mask & (1u << ch))
                largest = std::max(largest, m_engine.m_queues.Size(m_slot, ch));
        if (largest < ChannelQueues::kCapacity)
            return Room::Free;
        if (m_stop.IsSet())
            return Room::Stop;
        ServeOtherFlush();
        m_wake.WaitFor(kLongestSleep);
    }
}

void Feeder::Push(std::array<ChannelQueues::Element, kMaxChannels>&& set)
{
    if (m_engine.m_queues.PushSet(m_slot, std::move(set), m_mask) >= kFirstDataBuffers)
        m_firstData.Set();
    m_engine.m_switchWake.Set();
}

void Feeder::BeginRun()
{
    m_mask = 0;
    for (int ch = 0; ch < kMaxChannels; ++ch)
        if (m_engine.Fed(ch))
            m_mask |= 1u << ch;
    m_slot = m_engine.m_currentSlot;
    m_fillPos = 0;
    m_cameFrom = -1;
    m_takenOnSlot = false;
    m_silenceKind.fill(-1);
    m_preparedChannels.fill(-1);
    m_engine.m_queues.Clear(m_slot);
    m_healthy = Prepare(m_slot);
}

void Feeder::Run()
{
    const platform::StageCpuScope cpu(platform::CpuStage::Feeder);
    BeginRun();
    while (m_healthy && !m_stop.IsSet()) {
        ServeFlushes();
        if (!m_healthy)
            break;
        const std::optional<LoaderBlock> block = m_engine.m_host.PopLoaderBlock(m_slot);
        if (!block) {
            m_wake.WaitFor(kLongestSleep);
            continue;
        }
        if (!(block->EndsTrack() ? EndStream() : FeedBlock(*block)))
            break;
    }
    EndRun();
}

void Feeder::EndRun()
{
    if (!m_healthy && !m_stop.IsSet())
        m_engine.EndOutput(u"Not enough memory");
    m_firstData.Set();
    for (StreamSlot& slot : m_engine.m_slots)
        slot.bFlushRequest = 0;
    m_flushServed.Set();
    ReleaseFillBuffers();
}

// The stream's data is over: its last buffers, its end markers, and on to
// the other slot. (A stream thrown away meanwhile ends nowhere: the next
// pass serves the request.)
bool Feeder::EndStream()
{
    Room room = WaitForRoom();
    if (room != Room::Free)
        return room != Room::Stop;
    std::array<ChannelQueues::Element, kMaxChannels> last{};
    for (int ch = 0; ch < kMaxChannels; ++ch)
        last[ch] = {std::move(m_fill[m_slot][ch]), m_fillPos};
    Push(std::move(last));
    room = WaitForRoom();
    if (room != Room::Free)
        return room != Room::Stop;
    Push({});
    m_firstData.Set();
    m_cameFrom = m_slot;
    m_takenOnSlot = false;
    RestartOn(1 - m_slot);
    ++m_handled;
    return true;
}

bool Feeder::FeedBlock(const LoaderBlock& block)
{
    m_takenOnSlot = true;
    // The slot's description once for the whole block.
    const SlotShape shape = ShapeOf(m_slot);
    const int n = shape.channels;
    const int w = shape.sampleBytes;
    if (m_fillPos == 0 && (m_silenceKind[m_slot] != shape.silenceKind || m_preparedChannels[m_slot] != n)) {
        m_healthy = Prepare(m_slot, shape);
        if (!m_healthy)
            return false;
    }
    constexpr uint32_t kBufferBytes = CAsioOutputEngine::kChannelBufferBytes;
    const uint32_t sampleBytes = SampleBytesOf(w);
    const uint32_t frameBytes = static_cast<uint32_t>(n) * sampleBytes;
    const uint32_t frames = block.size / frameBytes;
    const uint8_t* in = block.data.get();
    uint32_t done = 0;
    bool stopped = false;
    while (done < frames) {
        // As many frames as fit in the fill buffers, one channel at a time.
        const uint32_t run = std::min(frames - done, (kBufferBytes - m_fillPos) / 4);
        const bool stereo = n == 2 && (m_mask & 3u) == 3u;
        if (stereo) {
            uint8_t* left = m_fill[m_slot][0].get() + m_fillPos;
            uint8_t* right = m_fill[m_slot][1].get() + m_fillPos;
            if (sampleBytes == 4)
                SplitStereo32(left, right, in, run);
            else if (sampleBytes == 3)
                SplitStereo24(left, right, in, run);
            else if (sampleBytes == 2)
                SplitStereo16(left, right, in, run);
            else
                SplitStereo8(left, right, in, run);
        }
        for (int c = stereo ? 2 : 0; c < std::min(OutputsPlayed(n), kMaxChannels); ++c) {
            if ((m_mask & (1u << c)) == 0)
                continue;
            uint8_t* out = m_fill[m_slot][c].get() + m_fillPos;
            const uint8_t* from = in + static_cast<uint32_t>(StreamChannelOf(c, n)) * sampleBytes;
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
        m_fillPos += run * 4;
        if (m_fillPos < kBufferBytes)
            continue;
        m_fillPos = 0;
        ServeOtherFlush();
        const Room room = WaitForRoom();
        // Stopped; or the stream was replaced: the rest of the block is
        // dropped and the next pass throws away what was queued of it.
        stopped = room == Room::Stop;
        if (room != Room::Free)
            break;
        std::array<ChannelQueues::Element, kMaxChannels> full{};
        for (int ch = 0; ch < kMaxChannels; ++ch)
            full[ch] = {std::move(m_fill[m_slot][ch]), kBufferBytes};
        Push(std::move(full));
        m_healthy = Prepare(m_slot, shape);
        if (!m_healthy)
            break;
    }
    if (stopped)
        return false;
    {
        std::lock_guard lock(m_engine.m_streamMutex);
        for (ChannelPlayState& c : m_engine.m_channels[m_slot])
            c.nFedBytes += uint64_t{done} * 4;
    }
    ++m_handled;
    return true;
}
