#pragma once

#include <cerrno>
#include <cstdint>

namespace platform::alsa {

// What a PCM's negative error codes mean to a writer.

// The buffer ran dry.
inline bool IsUnderrun(int64_t code)
{
    return code == -EPIPE;
}

// Mended by preparing the stream again and filling it anew: an underrun, or
// a suspension of the device.
inline bool IsRecoverable(int64_t code)
{
    return code == -EPIPE || code == -ESTRPIPE;
}

// The device is gone: -ENODEV, or -EBADFD, what ALSA answers for a stream
// whose device was disconnected while it ran (nothing else takes a set-up
// stream out of the prepared or running state).
inline bool IsDeviceGone(int64_t code)
{
    return code == -ENODEV || code == -EBADFD;
}

}  // namespace platform::alsa
