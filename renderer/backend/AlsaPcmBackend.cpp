/*
 * Tests whether an ALSA playback device takes an exact PCM format, or opens it as a stream ready
 * for use. Both paths translate the format with RequestFor before they open the device through
 * m_opener, so a format that cannot be expressed never touches it. Open then adds the lengths and
 * start mode, sets the device up and passes ownership of it to an AlsaPcmStream. Each failure on
 * that path is traced and returned as a negative code.
 */
#include "renderer/backend/AlsaPcmBackend.h"

#include <cerrno>
#include <optional>

#include "platform/alsa/AlsaPcmOpener.h"
#include "renderer/backend/AlsaPcmStream.h"
#include "renderer/trace/Trace.h"

namespace dravel {
namespace {

namespace alsa = platform::alsa;

// The layer's request for a stream format; none for a format no ALSA
// format describes.
std::optional<alsa::PcmRequest> RequestFor(const PcmFormat& format)
{
    alsa::PcmRequest request;
    // 24 valid bits in a 32-bit container use the same S32LE as full 32-bit samples; only
    // significantBits tells them apart. Packed 24-bit samples are a different layout: a stereo
    // frame takes 6 bytes there instead of 8.
    if (format.containerBits == 32 && (format.validBits == 32 || format.validBits == 24)) {
        request.format = alsa::AlsaSampleFormat::S32LE;
        request.significantBits = format.validBits;
    } else if (format.containerBits == 24 && format.validBits == 24) {
        request.format = alsa::AlsaSampleFormat::S24_3LE;
    } else if (format.containerBits == 16 && format.validBits == 16) {
        request.format = alsa::AlsaSampleFormat::S16LE;
    } else {
        return std::nullopt;
    }
    request.channels = format.channels;
    request.rate = format.rate;
    return request;
}

// The trace point of a failed set-up step.
std::string_view SetUpPoint(alsa::PcmStep step)
{
    switch (step) {
    case alsa::PcmStep::Memory: return "AlsaPcmBackend.Open.NoMemory";
    case alsa::PcmStep::Hardware: return "AlsaPcmBackend.Open.HwParams";
    case alsa::PcmStep::BufferSize: return "AlsaPcmBackend.Open.BufferSize";
    case alsa::PcmStep::Software: return "AlsaPcmBackend.Open.SwParams";
    default: return "AlsaPcmBackend.Open.Format";
    }
}

int Traced(std::string_view point, int status)
{
    // Hands the status back so that a caller can trace and return it in one expression.
    TracePoint(TraceLevel::Error, TraceUnit::Driver, point, status);
    return status;
}

}  // namespace

AlsaPcmBackend::AlsaPcmBackend(std::shared_ptr<alsa::IPcmOpener> opener)
    : m_opener(opener ? std::move(opener) : std::make_shared<alsa::AlsaPcmOpener>())
{
}

int AlsaPcmBackend::IsFormatSupported(const std::string& device, const PcmFormat& format)
{
    const std::optional<alsa::PcmRequest> request = RequestFor(format);
    if (!request)
        return -EINVAL;
    int error = 0;
    const std::unique_ptr<alsa::IPcm> pcm = m_opener->Open(device, &error);
    if (!pcm)
        return Traced("AlsaPcmBackend.IsFormatSupported.Open", error);
    // The device is held only for the test: pcm goes at the return, which closes it again before a
    // later Open. A refusal here is an answer, not a fault, and is not traced.
    return pcm->TestRequest(*request);
}

std::unique_ptr<IPcmStream> AlsaPcmBackend::Open(const std::string& device, const PcmFormat& format,
                                                  uint32_t bufferMicros, uint32_t periodMicros, int* error)
{
    const auto fail = [&](std::string_view point, int code) -> std::unique_ptr<IPcmStream> {
        // A null stream always comes with a negative code: should a step fail with 0 or a positive
        // value, -EINVAL stands in for it.
        const int status = Traced(point, code < 0 ? code : -EINVAL);
        if (error != nullptr)
            *error = status;
        return nullptr;
    };

    std::optional<alsa::PcmRequest> request = RequestFor(format);
    if (!request)
        return fail("AlsaPcmBackend.Open.Format", -EINVAL);
    int status = 0;
    std::unique_ptr<alsa::IPcm> pcm = m_opener->Open(device, &status);
    if (!pcm)
        return fail("AlsaPcmBackend.Open", status);
    // Buffer and period lengths are wishes: the device's nearest are taken.
    // The stream starts when told, never by itself on a write; an underrun
    // stops it; a writer is woken when a period fits.
    request->period = alsa::PcmLength::Micros(periodMicros);
    request->buffer = alsa::PcmLength::Micros(bufferMicros);
    request->start = alsa::PcmStart::Explicit;
    alsa::PcmSetup setup;
    // On failure pcm is released on the way out, so the device does not stay open.
    if (const alsa::PcmError failed = pcm->SetUp(*request, &setup))
        return fail(SetUpPoint(failed.step), failed.code);
    // A refused length wish is traced but does not fail the open; the stream runs with the lengths
    // the device settled on.
    if (setup.periodWishError < 0)
        Traced("AlsaPcmBackend.Open.PeriodTime", setup.periodWishError);
    if (setup.bufferWishError < 0)
        Traced("AlsaPcmBackend.Open.BufferTime", setup.bufferWishError);

    if (error != nullptr)
        *error = 0;
    // The stream gets the buffer size the set-up reported, not the one asked for in microseconds,
    // so its BufferFrames matches the device.
    return std::make_unique<AlsaPcmStream>(std::move(pcm), device, setup.bufferFrames);
}

}  // namespace dravel
