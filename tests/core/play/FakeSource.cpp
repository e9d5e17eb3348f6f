/*
 * Simulates an audio source whose behaviour is spelled out in its path, so play code can be run
 * without real files. The constructor parses the path into fields, Init may refuse, SetRange
 * places the read position, and Read synthesizes blocks of frames from that position up to the
 * range end. Failing Inits and held Reads are steered from outside through two process-wide
 * states, each guarded by its own mutex, because the test and the reading code may be on different
 * threads.
 */
#include "tests/core/play/FakeSource.h"

#include <condition_variable>
#include <mutex>
#include <string_view>

#include "platform/text/TextConvert.h"

std::atomic<int> FakeSource::s_made{0};

namespace {

// Parsing stops at the first non-digit, so "track=3;frames=10" gives 3 for "track=". A key that is
// present without a number after it makes std::stoul throw.
uint32_t NumberAfter(std::string_view text, std::string_view key, uint32_t fallback)
{
    const auto at = text.find(key);
    if (at == std::string_view::npos)
        return fallback;
    return static_cast<uint32_t>(std::stoul(std::string(text.substr(at + key.size()))));
}

// What ReadHold holds reads with.
struct HoldState {
    std::mutex mutex;
    std::condition_variable released;
    bool holding = false;
    int waiting = 0;
};

HoldState& Hold()
{
    static HoldState state;
    return state;
}

void WaitWhileHeld()
{
    HoldState& h = Hold();
    std::unique_lock lock(h.mutex);
    // Counting happens under the mutex, which is given up only inside a blocking wait, so
    // Waiting() never sees a Read that passes straight through.
    ++h.waiting;
    h.released.wait(lock, [&] { return !h.holding; });
    --h.waiting;
}

}  // namespace

ReadHold::ReadHold()
{
    std::lock_guard lock(Hold().mutex);
    Hold().holding = true;
}

ReadHold::~ReadHold()
{
    Release();
}

void ReadHold::Release()
{
    {
        std::lock_guard lock(Hold().mutex);
        Hold().holding = false;
    }
    Hold().released.notify_all();
}

int ReadHold::Waiting() const
{
    std::lock_guard lock(Hold().mutex);
    return Hold().waiting;
}

FakeSource::FakeSource(const std::u16string& path)
{
    ++s_made;
    const std::string p = platform::Utf16ToUtf8(path);
    m_track = NumberAfter(p, "track=", 1);
    m_frames = NumberAfter(p, "frames=", 0);
    m_end = m_frames;
    m_block = NumberAfter(p, "block=", 4096);
    m_rate = NumberAfter(p, "rate=", 44100);
    if (p.find("error=") != std::string::npos)
        m_errorBlock = NumberAfter(p, "error=", 0);
    if (p.find("hold=") != std::string::npos)
        m_holdBlock = NumberAfter(p, "hold=", 0);
    m_fail = p.find(";fail") != std::string::npos;
}

namespace {

struct OpenFailureState {
    std::mutex mutex;
    uint32_t track = 0;
    int left = 0;
    int failed = 0;
};

OpenFailureState& OpenFailures()
{
    static OpenFailureState state;
    return state;
}

}  // namespace

PassingOpenFailure::PassingOpenFailure(uint32_t track, int count)
{
    std::lock_guard lock(OpenFailures().mutex);
    OpenFailures().track = track;
    OpenFailures().left = count;
    OpenFailures().failed = 0;
}

PassingOpenFailure::~PassingOpenFailure()
{
    std::lock_guard lock(OpenFailures().mutex);
    OpenFailures().left = 0;
}

int PassingOpenFailure::Failed() const
{
    std::lock_guard lock(OpenFailures().mutex);
    return OpenFailures().failed;
}

int32_t FakeSource::Init(const std::u16string&)
{
    {
        OpenFailureState& f = OpenFailures();
        std::lock_guard lock(f.mutex);
        // Failures for other tracks leave the budget untouched; the count is used up one matching
        // Init at a time.
        if (f.left > 0 && f.track == m_track) {
            --f.left;
            ++f.failed;
            return MUSICDATA_ERR_OPEN;
        }
    }
    return m_fail ? MUSICDATA_ERR_OPEN : MUSICDATA_OK;
}

int32_t FakeSource::GetTrackCount(int32_t* count)
{
    *count = 1;
    return MUSICDATA_OK;
}

int32_t FakeSource::GetTrackInfo(int32_t index, TrackInfo* out)
{
    if (index != 0 || out == nullptr)
        return MUSICDATA_ERR_PARAM;
    out->nSourceType = SOURCE_PLUGIN;
    out->wfx = WAVEFORMATEX{1, 2, m_rate, m_rate * 8, 8, 32, 0};
    out->nDataSize = m_frames * 8;
    // Length is in 1/75 s, rounded down: 44100 frames at 44100 Hz give 75. The product is 64-bit
    // because it would overflow 32 bits from about 57 million frames.
    out->nLength = static_cast<uint32_t>(uint64_t{m_frames} * 75 / m_rate);
    out->nStart = 0;
    out->nEnd = static_cast<int32_t>(m_frames);
    return MUSICDATA_OK;
}

int32_t FakeSource::SetRange(uint32_t start, uint32_t end)
{
    m_end = end > 0 ? std::min(end, m_frames) : m_frames;
    // The two bounds differ in unit: start is in 1/75 s, end in frames, with 0 meaning the whole
    // track. At 44100 Hz, start 100 drops to one whole second, frame 44100, then is capped at the
    // end.
    m_pos = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{start} / 75 * m_rate, m_end));
    return MUSICDATA_OK;
}

int32_t FakeSource::Read(uint8_t** data, uint32_t* size)
{
    *data = nullptr;
    *size = 0;
    if (m_holdBlock >= 0 && m_reads == static_cast<uint32_t>(m_holdBlock))
        WaitWhileHeld();
    // Returning before the counter moves makes every later Read fail too. Block numbers start at 0
    // and SetRange does not reset them.
    if (m_errorBlock >= 0 && m_reads == static_cast<uint32_t>(m_errorBlock))
        return MUSICDATA_ERR_READ;
    ++m_reads;
    if (m_pos >= m_end)
        return MUSICDATA_END_OF_DATA;
    // The check above keeps this subtraction from wrapping. With 10000 frames and blocks of 4096,
    // the Reads give 4096, 4096 and 1808.
    const uint32_t frames = std::min(m_block, m_end - m_pos);
    uint8_t* block = AllocBuffer(frames * 8);
    if (block == nullptr)
        return MUSICDATA_ERR_MEMORY;
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < 2; ++c) {
            // Stored low byte first: track 1, channel 1, frame 5 is 0x01800005, written as 05 00
            // 80 01.
            const uint32_t w = Word(m_track, c, m_pos + f);
            for (int k = 0; k < 4; ++k)
                block[(f * 2 + c) * 4 + k] = static_cast<uint8_t>(w >> (8 * k));
        }
    }
    m_pos += frames;
    *data = block;
    *size = frames * 8;
    // The last block arrives together with the end status, so a caller must consume the data
    // before acting on it.
    return m_pos >= m_end ? MUSICDATA_END_OF_DATA : MUSICDATA_OK;
}

SourceFactory FakeSourceFactory()
{
    return [](int32_t type, const std::u16string& path) -> std::unique_ptr<CMusicData> {
        if (type < 1 || type > 4)
            return nullptr;
        return std::make_unique<FakeSource>(path);
    };
}

TrackInfo FakeEntry(uint32_t track, uint32_t frames, const std::string& extra)
{
    TrackInfo info;
    // The extra text follows the frame number directly, so it has to bring its own separator, as
    // in ";error=2".
    info.strPath = platform::Utf8ToUtf16("track=" + std::to_string(track) + ";frames=" + std::to_string(frames) + extra);
    info.nSourceType = SOURCE_PLUGIN;
    info.wfx = WAVEFORMATEX{1, 2, 44100, 44100 * 8, 8, 32, 0};
    info.nLength = static_cast<uint32_t>(uint64_t{frames} * 75 / 44100);
    info.nEnd = static_cast<int32_t>(frames);
    return info;
}
