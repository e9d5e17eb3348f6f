#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/mp3/FileStretch.h"
#include "core/mp3/Mpg123Decoder.h"

namespace mp3 {

// MPEG audio data of a file turned into PCM block by block, from a frame
// boundary on. The data is read a piece at a time as the decoder asks for
// it; the stretch is borrowed and must outlive the stream. The stream
// decodes one frame ahead, so that each block knows whether anything follows
// it; the samples of a frame that does not fit a block open the next one.
class Mp3PcmStream {
public:
    // Opens the stream at offset (a frame start) for PCM of that format. The
    // first discardBytes of PCM are decoded but not handed out: the frames of
    // a pre-roll that fill the decoder's bit reservoir and overlap.
    bool Open(const FileStretch& data, uint64_t offset, uint32_t rate, uint16_t channels,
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
    const FileStretch* m_data = nullptr;
    uint64_t m_fed = 0;
    std::vector<uint8_t> m_feed;     // the piece of data on its way to the decoder
    std::vector<uint8_t> m_pending;  // decoded samples not yet handed out
    size_t m_pendingPos = 0;
    uint64_t m_discard = 0;  // PCM bytes still to drop
    bool m_ended = true;
};

}  // namespace mp3
