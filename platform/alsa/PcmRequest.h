#pragma once

#include <cstdint>

#include "platform/alsa/AlsaSampleFormat.h"

namespace platform::alsa {

// A length the device is asked for: the device's nearest is taken.
struct PcmLength {
    enum class Unit { Frames, Micros };
    uint32_t value = 0;  // 0: the device's own choice
    Unit unit = Unit::Frames;

    static constexpr PcmLength Frames(uint32_t frames) { return {frames, Unit::Frames}; }
    static constexpr PcmLength Micros(uint32_t micros) { return {micros, Unit::Micros}; }
};

// What starts a stream that was prepared.
enum class PcmStart {
    FirstWrite,  // the first frame written
    Explicit,    // only IPcm::Start (the start threshold lies beyond any buffer)
};

// How a PCM is to be set up for interleaved playback: always exactly the
// format and the rate (ALSA's resampling off), exactly the channel count or
// the fewest from it up that the device takes.
struct PcmRequest {
    AlsaSampleFormat format = AlsaSampleFormat::S32LE;
    // For S32_LE: the significant bits the device must report, 32 (a device
    // that reports none counts) or 24; 0 when any will do.
    int significantBits = 0;
    unsigned channels = 0;
    bool moreChannelsAllowed = false;
    unsigned rate = 0;
    // Wishes, asked in this order: the period first, then the buffer.
    PcmLength period;
    PcmLength buffer;
    PcmStart start = PcmStart::FirstWrite;
    // Room (frames) that wakes a writer waiting in poll(), at most the
    // buffer's length; 0: one period.
    uint32_t wakeFrames = 0;
};

// What a set-up got.
struct PcmSetup {
    unsigned channels = 0;
    uint32_t bufferFrames = 0;
    uint32_t periodFrames = 0;
    // The error of a length wish the device refused (0 when it took it);
    // the set-up goes on with the device's choice.
    int periodWishError = 0;
    int bufferWishError = 0;
};

}  // namespace platform::alsa
