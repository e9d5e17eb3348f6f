#pragma once

#include <poll.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/alsa/AlsaSampleFormat.h"
#include "platform/alsa/PcmCapabilities.h"
#include "platform/alsa/PcmError.h"
#include "platform/alsa/PcmRequest.h"

namespace platform::alsa {

// One open playback PCM, as its users see it: what it offers, its set-up
// for interleaved frames, and the stream. AlsaPcm is the device itself;
// tests put a fake in its place.
//
// A negative answer is a negated errno: -EPIPE an underrun, -ESTRPIPE a
// suspension, -ENODEV or -EBADFD a device that is gone, -EBUSY a device in
// use (see PcmErrorCodes.h). Used by one thread at a time.
class IPcm {
public:
    virtual ~IPcm() = default;

    // --- What the device takes. These leave the set-up as it is.
    virtual int QueryCapabilities(PcmCapabilities* out) = 0;
    // Whether it plays the format at exactly that rate.
    virtual bool TestRate(AlsaSampleFormat format, unsigned rate) = 0;
    // The rate it plays the format at that is nearest to rate; none when
    // there is none.
    virtual std::optional<unsigned> NearestRate(AlsaSampleFormat format, unsigned rate) = 0;
    // Whether it takes the request's format, significant bits, channel
    // count and rate (lengths and thresholds aside): 0 or an error.
    virtual int TestRequest(const PcmRequest& request) = 0;

    // --- Set-up. A set-up made before is released first (Release); the
    // stream is prepared afterwards.
    virtual PcmError SetUp(const PcmRequest& request, PcmSetup* out) = 0;
    // Drops the stream and frees the set-up.
    virtual void Release() = 0;

    // --- The stream.
    virtual int Prepare() = 0;
    virtual int Start() = 0;
    // Stops at once, dropping what the buffer holds.
    virtual int Drop() = 0;
    // Halts a running stream keeping what the buffer holds (pause), or lets
    // it play on (resume): 0, or an error when the device cannot (a device
    // without pause says -ENOSYS; the stream is then as it was).
    virtual int Pause(bool pause) = 0;
    // Frames the buffer has room for now.
    virtual int64_t Avail() = 0;
    // Frames written that the device has yet to play.
    virtual int Delay(int64_t* frames) = 0;
    // Reads the delay and drops the stream back to back, so that a running
    // device plays on only while the drop reaches it: *unplayed is what it
    // had not played when it stopped (0 when it cannot say, after an
    // underrun for one). 0 or the drop's error.
    virtual int DelayThenDrop(int64_t* unplayed) = 0;
    // Writes interleaved frames without waiting: the frames taken, 0 when
    // there is no room.
    virtual int64_t Write(const uint8_t* data, uint32_t frames) = 0;
    // Mends the stream after a write error (an underrun, a suspension): 0 or
    // the error that remains. Writing then goes on; the stream starts again
    // as its set-up says.
    virtual int Recover(int error) = 0;

    // --- Waiting for room.
    // The descriptors to poll() for room (none for a device without them).
    virtual std::vector<pollfd> PollDescriptors() = 0;
    // After poll(), with those descriptors and their events: whether there
    // is room, or an error a write will show.
    virtual bool HasRoomOrError(std::span<pollfd> fds) = 0;
};

}  // namespace platform::alsa
