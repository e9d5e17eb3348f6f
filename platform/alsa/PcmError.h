#pragma once

#include <string>
#include <string_view>

#include "platform/alsa/AlsaSampleFormat.h"

namespace platform::alsa {

// The step of a PCM's set-up that failed.
enum class PcmStep {
    None,
    Memory,           // no memory for the parameter records
    Parameters,       // the device's configuration space cannot be read
    Access,           // no interleaved access
    Format,           // the sample format
    SignificantBits,  // the format, but not with the significant bits asked for
    Channels,
    Rate,
    Hardware,         // the hardware parameters as a whole
    BufferSize,       // no usable buffer length
    Software,         // start, stop and wake-up thresholds
    Prepare,
};

// A failed set-up: where, and ALSA's (negative) error code.
struct PcmError {
    PcmStep step = PcmStep::None;
    int code = 0;
    std::string what;  // the step in words

    static PcmError At(PcmStep step, int code, AlsaSampleFormat format = AlsaSampleFormat::S32LE);
    explicit operator bool() const { return step != PcmStep::None; }
    // "Rate refused (hw:0): Invalid argument"; "Out of memory." for Memory.
    std::string Text(std::string_view device) const;
};

// "what: " and ALSA's words for a (negative) error code.
std::string AlsaErrorText(std::string_view what, int code);

}  // namespace platform::alsa
