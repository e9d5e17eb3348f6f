/*
 * Turns a failed set-up step and its ALSA code into text for the user. At fixes the step's words
 * when the error is made, so Text later needs only the device's name.
 */
#include "platform/alsa/PcmError.h"

#include <alsa/asoundlib.h>

namespace platform::alsa {
namespace {

std::string StepWords(PcmStep step, AlsaSampleFormat format)
{
    switch (step) {
    case PcmStep::None: return "";
    case PcmStep::Memory: return "Out of memory.";
    case PcmStep::Parameters: return "Cannot read the device's parameters";
    case PcmStep::Access: return "Interleaved access refused";
    // The format's name is the whole wording: S16LE refused with -EINVAL reads "S16_LE (hw:0):
    // Invalid argument".
    case PcmStep::Format: return FormatName(format);
    case PcmStep::SignificantBits: return std::string(FormatName(format)) + " with other significant bits";
    case PcmStep::Channels: return "Channel count refused";
    case PcmStep::Rate: return "Rate refused";
    case PcmStep::Hardware: return "Cannot set the device up";
    case PcmStep::BufferSize: return "No usable buffer length";
    case PcmStep::Software: return "Cannot set the device's start and wake-up";
    case PcmStep::Prepare: return "Cannot prepare the device";
    }
    return "";
}

}  // namespace

PcmError PcmError::At(PcmStep step, int code, AlsaSampleFormat format)
{
    return {step, code, StepWords(step, format)};
}

std::string PcmError::Text(std::string_view device) const
{
    // These words are a finished sentence, so neither the device nor ALSA's wording is added.
    if (step == PcmStep::Memory)
        return what;
    return AlsaErrorText(what + " (" + std::string(device) + ")", code);
}

std::string AlsaErrorText(std::string_view what, int code)
{
    return std::string(what) + ": " + snd_strerror(code);
}

}  // namespace platform::alsa
