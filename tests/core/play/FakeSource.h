#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/play/MusicDataSlot.h"
#include "core/source/MusicData.h"

// A source for play-thread tests, described by its path:
// "track=<t>;frames=<n>[;block=<frames>][;error=<block>][;hold=<block>][;fail][;rate=<hz>]".
// Stereo 32-bit frames at 44100 Hz (or the rate given); the word of channel c
// at frame f is t << 24 | c << 23 | f, so every word names its track, channel
// and frame. "error" makes that Read fail with MUSICDATA_ERR_READ; "hold"
// makes that Read wait while a ReadHold holds it (before it fails, when it is
// also the error); "fail" makes Init fail with MUSICDATA_ERR_OPEN. A range
// starts at whole seconds of its start (1/75 s) and ends at its end frame.
class FakeSource : public CMusicData {
public:
    explicit FakeSource(const std::u16string& path);

    int32_t Init(const std::u16string& path) override;
    int32_t GetTrackCount(int32_t* count) override;
    int32_t GetTrackInfo(int32_t index, TrackInfo* out) override;
    int32_t SetRange(uint32_t start, uint32_t end) override;
    int32_t Read(uint8_t** data, uint32_t* size) override;

    static uint32_t Word(uint32_t track, uint32_t channel, uint32_t frame)
    {
        return (track << 24) | (channel << 23) | (frame & 0x7FFFFF);
    }

    // Sources made and reads done, for all fake sources of the process.
    static std::atomic<int> s_made;

private:
    uint32_t m_track = 0;
    uint32_t m_frames = 0;
    uint32_t m_end = 0;
    uint32_t m_block = 4096;
    uint32_t m_rate = 44100;
    int64_t m_errorBlock = -1;
    int64_t m_holdBlock = -1;
    bool m_fail = false;
    uint32_t m_pos = 0;
    uint32_t m_reads = 0;
};

// While it lives, the next `count` Inits of fake sources of `track` fail
// with MUSICDATA_ERR_OPEN, as a file that cannot be opened for a while.
class PassingOpenFailure {
public:
    PassingOpenFailure(uint32_t track, int count);
    ~PassingOpenFailure();
    PassingOpenFailure(const PassingOpenFailure&) = delete;
    PassingOpenFailure& operator=(const PassingOpenFailure&) = delete;
    // Inits that failed so far.
    int Failed() const;
};

// While it lives, the Read at "hold=<block>" of every fake source waits until
// Release: a test stops a loader where it wants it. One at a time.
class ReadHold {
public:
    ReadHold();
    ~ReadHold();  // releases
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;

    void Release();
    // Reads waiting in the hold now.
    int Waiting() const;
};

// The factory that makes fake sources (type 9 makes none).
SourceFactory FakeSourceFactory();

// A play-list entry of a fake source.
TrackInfo FakeEntry(uint32_t track, uint32_t frames, const std::string& extra = {});
