#pragma once

#include "core/mp3/MpegFrameHeader.h"
#include "core/mp3/MpegLayer3WaveFormat.h"
#include "plugins/common/WaveFormatEx.h"

namespace mp3 {

// The stream as described to the decoder, from its first frame header.
MPEGLAYER3WAVEFORMAT MakeMpegLayer3Format(const FrameHeader& first);

// The PCM the decoder makes of such a stream: signed 16-bit samples at the
// stream's rate and channel count.
WAVEFORMATEX SuggestPcmFormat(const MPEGLAYER3WAVEFORMAT& mpeg);

}  // namespace mp3
