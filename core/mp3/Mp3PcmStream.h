#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Mpg123Decoder.h"

namespace mp3 {

// MPEG audio data in memory turned into PCM block by block, from a frame
// boundary on. The data is borrowed and must outlive the stream. The stream
// decodes one frame ahead, so that each block knows whether anything follows
// it; the samples of a frame that does not fit a block open the next one.
class Mp3PcmStream {
public:
    // Opens the stream at offset (a frame start) for PCM of that format. The
    // first discardBytes of PCM are decoded but not handed out: the frames of
    // a pre-roll that fill the decoder's bit reservoir and overlap.
    bool Open(std::span<const uint8_t> data, uint64_t offset, uint32_t rate, uint16_t channels,
              uint64_t discardBytes = 0);
    void Close();
    bool IsOpen() const { return m_decoder.IsOpen(); }

    // Fills out with up to its size of PCM and returns the bytes produced;
    // more tells whether the stream has anything after them.
    size_t Convert(std::span<uint8_t> out, bool& more);

    // Offset in the data of the next byte to hand to the decoder.
    uint64_t SourcePosition() const { return m_fed; }

private:
    bool DecodeNextFrame();

    Mpg123Decoder m_decoder;
    std::span<const uint8_t> m_data;
    uint64_t m_fed = 0;
    std::vector<uint8_t> m_pending;  // decoded samples not yet handed out
    size_t m_pendingPos = 0;
    uint64_t m_discard = 0;  // PCM bytes still to drop
    bool m_ended = true;
};

}  // namespace mp3
