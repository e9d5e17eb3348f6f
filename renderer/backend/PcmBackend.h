#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace dravel {

// The exclusive-mode stream format: interleaved little-endian integer PCM.
// Containers of 32 bits hold 32 or 24 significant bits (the sample in the
// upper bits, the rest zero), containers of 24 and 16 bits hold that many.
struct PcmFormat {
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t containerBits = 0;  // 32, 24 or 16
    uint16_t validBits = 0;      // 32, 24 or 16

    uint32_t BytesPerFrame() const { return uint32_t{channels} * containerBits / 8; }
    bool operator==(const PcmFormat&) const = default;
};

// An open playback stream on one device, used by one thread at a time (the
// render thread). Counts are frames; a negative answer is a negated errno:
// -EPIPE an underrun, -ENODEV the device is gone, -EBUSY taken by another
// user, anything else a failure.
class IPcmStream {
public:
    virtual ~IPcmStream() = default;

    // The device buffer's length.
    virtual uint32_t BufferFrames() const = 0;
    // Frames the device buffer has room for now.
    virtual int64_t Avail() = 0;
    // Writes frames (of BytesPerFrame each) into the buffer; answers the
    // frames taken.
    virtual int64_t Write(const uint8_t* data, uint32_t frames) = 0;
    // Starts playing what the buffer holds.
    virtual int Start() = 0;
    // Makes the stream ready to be filled and started again after an
    // underrun; what the buffer held is dropped.
    virtual int Prepare() = 0;
    // Stops at once, dropping what the buffer holds.
    virtual int Stop() = 0;
};

// Opens playback devices by name ("hw:CARD=<id>,DEV=<n>"): always the
// device itself, never a converting or mixing layer.
class IPcmBackend {
public:
    virtual ~IPcmBackend() = default;

    // Whether the device takes the format exactly, in exclusive use. 0 when
    // it does, else a negated errno (-ENODEV, -EBUSY, -EINVAL…).
    virtual int IsFormatSupported(const std::string& device, const PcmFormat& format) = 0;

    // Opens the device in the format with a buffer of about bufferMicros and
    // periods of about periodMicros. Null with *error set on failure.
    virtual std::unique_ptr<IPcmStream> Open(const std::string& device, const PcmFormat& format,
                                             uint32_t bufferMicros, uint32_t periodMicros, int* error) = 0;
};

}  // namespace dravel
