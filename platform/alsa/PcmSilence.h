#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/alsa/AlsaSampleFormat.h"

namespace platform::alsa {

// The silence a writer puts on a PCM of its own accord: a lead-in before the
// stream, or before the rest of it after an underrun. It is the format's
// silence byte; or, while the PCM words carry DSD over PCM (DoP: S32_LE or
// S24_3LE words with the marker in their top byte), DSD idle words whose
// markers alternate, channel by channel, into those of the frame that
// follows, so that a DoP DAC never meets a word without its marker.
class PcmSilence {
public:
    PcmSilence(AlsaSampleFormat format, unsigned channels);

    // Whether the format's words are wide enough to carry DoP.
    bool CanCarryDop() const;
    std::size_t FrameBytes() const;
    // Fills frames whole frames. next: the frame that follows them, whose
    // markers the DoP idle words lead into (null: none is known; the first
    // word then takes the first marker).
    void Fill(uint8_t* out, std::size_t frames, const uint8_t* next, bool dop) const;

private:
    AlsaSampleFormat m_format;
    unsigned m_channels;
};

}  // namespace platform::alsa
