/*
 * Fills the two wave format records of an MP3 stream: the compressed one from a frame header, and
 * from that the PCM one. Both start zeroed, so a field not set here reads 0.
 */
#include "core/mp3/Mp3Formats.h"

namespace mp3 {
namespace {

// The decoder's delay in samples, as the record has always carried it.
constexpr uint16_t kCodecDelay = 1393;
constexpr uint16_t kPcmBits = 16;

}  // namespace

MPEGLAYER3WAVEFORMAT MakeMpegLayer3Format(const FrameHeader& first)
{
    MPEGLAYER3WAVEFORMAT f{};
    const uint64_t bitsPerSecond = static_cast<uint64_t>(first.bitrateKbps) * 1000;
    f.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    f.wfx.nChannels = first.Channels();
    f.wfx.nSamplesPerSec = first.sampleRate;
    // 128 kbit/s gives 16000 bytes per second.
    f.wfx.nAvgBytesPerSec = static_cast<uint32_t>(bitsPerSecond / 8);
    f.wfx.nBlockAlign = 1;
    f.wfx.wBitsPerSample = 0;
    f.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    f.wID = MPEGLAYER3_ID_MPEG;
    f.fdwFlags = first.padding != 0 ? MPEGLAYER3_FLAG_PADDING_ON : MPEGLAYER3_FLAG_PADDING_OFF;
    // A rate of 0 leaves the block size 0 instead of dividing by it. For 1152 samples at 128
    // kbit/s and 44100 Hz, 147456000 / 44100 gives 3343, and 3343 / 8 gives 417, or 418 with
    // padding.
    if (first.sampleRate != 0)
        f.nBlockSize = static_cast<uint16_t>(first.SamplesPerFrame() * bitsPerSecond / first.sampleRate / 8 +
                                             first.padding);
    f.nFramesPerBlock = 1;
    f.nCodecDelay = kCodecDelay;
    return f;
}

WAVEFORMATEX SuggestPcmFormat(const MPEGLAYER3WAVEFORMAT& mpeg)
{
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = mpeg.wfx.nChannels;
    pcm.nSamplesPerSec = mpeg.wfx.nSamplesPerSec;
    // Has to precede the byte rate, which uses it: 16-bit stereo gives 4, and at 44100 Hz 176400
    // bytes per second.
    pcm.nBlockAlign = static_cast<uint16_t>(pcm.nChannels * (kPcmBits / 8));
    pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
    pcm.wBitsPerSample = kPcmBits;
    pcm.cbSize = 0;
    return pcm;
}

}  // namespace mp3
