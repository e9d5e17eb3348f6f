#pragma once

#include "platform/alsa/PcmSilence.h"
#include "renderer/backend/PcmBackend.h"

namespace dravel {

// The silence of a stream format: zero words, or DoP idle words in the
// formats wide enough to carry DoP (32-bit words, 24-bit samples).
platform::alsa::PcmSilence SilenceOf(const PcmFormat& format);

}  // namespace dravel
