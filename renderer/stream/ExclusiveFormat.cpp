#include "renderer/stream/ExclusiveFormat.h"

#include <array>

#include "renderer/trace/Trace.h"

namespace dravel {
namespace {

struct SampleLayout {
    uint16_t containerBits;
    uint16_t validBits;
};

// In order of preference.
constexpr std::array<SampleLayout, 4> kLayouts = {{{32, 32}, {32, 24}, {24, 24}, {16, 16}}};

}  // namespace

bool NegotiateExclusiveFormat(IPcmBackend& backend, const std::string& device, int32_t channels, int32_t rate,
                              PcmFormat* out)
{
    if (channels < 1 || channels > kMaxStreamChannels || rate < 1 || rate > kMaxStreamRate) {
        TracePoint(TraceLevel::Error, TraceUnit::Driver, "NegotiateExclusiveFormat.OutOfRange",
                   channels < 1 || channels > kMaxStreamChannels ? channels : rate);
        return false;
    }
    for (const SampleLayout& layout : kLayouts) {
        PcmFormat format;
        format.channels = static_cast<uint16_t>(channels);
        format.rate = static_cast<uint32_t>(rate);
        format.containerBits = layout.containerBits;
        format.validBits = layout.validBits;
        const int status = backend.IsFormatSupported(device, format);
        if (status == 0) {
            if (out != nullptr)
                *out = format;
            return true;
        }
        if (TraceEnabled(TraceLevel::Stream))
            TracePoint(TraceLevel::Stream, TraceUnit::Driver, "NegotiateExclusiveFormat.Refused", status);
    }
    TracePoint(TraceLevel::Error, TraceUnit::Driver, "NegotiateExclusiveFormat.NoFormat");
    return false;
}

ASIOSampleType GetAsioSampleType(const PcmFormat& format)
{
    switch (format.containerBits) {
    case 16:
        return ASIOSTInt16LSB;
    case 24:
        return ASIOSTInt24LSB;
    case 32:
        // The device reads the upper 24 bits of each word, which is where a
        // host writing 32-bit words puts its sample: those are the host's
        // buffers. (Int32LSB24 would ask for the sample in the low 24 bits,
        // which the device would play 48 dB down, and which a host of plain
        // 32-bit words refuses.)
        if (format.validBits == 24 || format.validBits == 32)
            return ASIOSTInt32LSB;
        return ASIOSTLastEntry;
    default:
        return ASIOSTLastEntry;
    }
}

}  // namespace dravel
