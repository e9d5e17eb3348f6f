#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <FLAC++/decoder.h>

#include "plugins/common/PlayerPluginIF.h"

class CTambel;

// The decoder of the file a CTambel has open, from its OpenFile to the next
// one or the object's end. It keeps the file it opened for all that time: a
// file saved over the same name meanwhile is never read in its place.
//
// Every block is decoded exactly as libFLAC decodes the frames in order. The
// decoder counts the position of every frame itself; libFLAC's own seek,
// which relies on the frame numbers and STREAMINFO, is used only once the
// first frames have shown that they agree with them. From then on every
// frame is placed by its number: a frame whose number is off the count is
// taken as frames missing, which end the reading, or as a frame again, which
// is not played twice. A stream is walked instead, frame by frame from the
// decoder's position or from the start, only where its first frames disagree
// with STREAMINFO or are too damaged to show it, or where a frame is larger
// than STREAMINFO allows. The first frame met again, number 0, is never
// played twice and is not one of the first frames that check the numbers. A
// frame libFLAC reports as damaged, and the silence it makes up for frames
// it takes as missing, end the reading with PPI_ERR_FILE after the audio
// before them; bytes it passes over between frames do so only when the frame
// after them is not the one expected there.
class OurDecoder : public FLAC::Decoder::File {
public:
    // Room of a tag text with its terminator.
    static constexpr size_t kTextSize = 514;
    using Text = std::array<char, kTextSize>;

    explicit OurDecoder(CTambel& owner);
    ~OurDecoder() override = default;
    OurDecoder(const OurDecoder&) = delete;
    OurDecoder& operator=(const OurDecoder&) = delete;

    // Opens a regular file (without waiting on a name that is none), reads
    // its stream values and tags, measures a length STREAMINFO leaves unknown
    // and looks at the first frames. PPI_OK; PPI_ERR_PARAM when the file
    // cannot be opened or is no regular file; PPI_ERR_FILE for a stream that
    // cannot be played; PPI_ERR_MEMORY.
    int32_t Open(const std::string& utf8Path);

    // Decodes about two seconds, in whole frames, from sample first on into a
    // new PCM buffer of the owner: interleaved little-endian, 8-bit samples
    // unsigned. PPI_OK when Written() bytes of exact audio are there; a
    // failure met after some audio is reported by the next block, so the
    // audio before it still plays. PPI_ERR_FILE at or past the end, for a
    // damaged frame or a stream that ends early; PPI_ERR_MEMORY.
    int32_t ReadBlock(uint64_t first);

    // Bytes of the last block.
    int64_t Written() const { return m_nWritten; }

    uint64_t TotalSamples() const { return m_ullTotalSamples; }
    uint32_t SampleRate() const { return m_nSampleRate; }
    uint32_t Channels() const { return m_nChannels; }
    uint32_t BitsPerSample() const { return m_nBitsPerSample; }
    const Text& Title() const { return m_szTitle; }
    const Text& Artist() const { return m_szArtist; }

    // The stream can be played: a rate, 1 to 6 channels, a maximum block size
    // and 8, 16, 24 or 32 bits per sample. The total sample count may be
    // unknown (0); whether there are samples is up to the frames.
    static bool IsPlayable(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample,
                           uint32_t maxBlockSize);
    // Size of the PCM buffer of a block: two seconds of audio in whole blocks
    // of blockSize frames plus one block more.
    static int64_t PcmBufferBytes(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample,
                                  uint32_t blockSize);
    // Copies a comment value into a tag text, cut at the first zero byte and
    // shortened at a UTF-8 character boundary to fit with its terminator.
    static void CopyText(Text& text, std::string_view value);

protected:
    ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[]) noexcept override;
    void metadata_callback(const ::FLAC__StreamMetadata* metadata) noexcept override;
    void error_callback(::FLAC__StreamDecoderErrorStatus status) noexcept override;

private:
    int32_t OpenPath(const std::string& utf8Path);
    void TakeStreamInfo(const ::FLAC__StreamMetadata_StreamInfo& info);
    void TakeComments(const ::FLAC__StreamMetadata_VorbisComment& comments);
    // Counts the samples of the frames from the decoder's position to the
    // end by reading each frame's header and skipping its body. False when
    // the walk cannot reach the end.
    bool CountFrameSamples(uint64_t& samples);
    // Decodes the first frames without keeping them, to learn whether they
    // agree with STREAMINFO; a check stopped by a damaged frame trusts them
    // only where STREAMINFO fixes the block size and an intact frame has it.
    // The failure that stopped it, or PPI_OK.
    int32_t CheckFirstFrames();
    // Decodes the next frame into the block. False once a failure stops the
    // decoding; m_nFault then tells which.
    bool DecodeFrame();
    // Back to the first frame through the open file, its STREAMINFO read
    // again and compared with the one the open took.
    int32_t Rewind();
    // Makes the next frame delivered hold sample first, or start at it.
    int32_t MoveTo(uint64_t first);
    bool Healthy();
    // The failure that stopped libFLAC, when no callback named one.
    int32_t StateFault();
    int64_t FrameBytes(uint64_t samples) const;
    bool MakeRoom(int64_t bytes);

    // The stream as STREAMINFO states it; the total is the measured one when
    // STREAMINFO leaves it unknown.
    ::FLAC__StreamMetadata_StreamInfo m_info{};
    uint64_t m_ullTotalSamples = 0;
    uint32_t m_nSampleRate = 0;
    uint32_t m_nChannels = 0;
    uint32_t m_nBitsPerSample = 0;
    uint32_t m_nLargestBlock = 0;  // the stated maximum, or a larger frame met
    Text m_szTitle{};
    Text m_szArtist{};

    uint64_t m_ullNext = 0;  // the sample the next frame from the decoder starts at
    uint64_t m_ullFrom = 0;  // samples before it are decoded and dropped
    bool m_bInFrames = false;    // past the metadata: errors are the audio's
    bool m_bNumbersAgree = true; // libFLAC's seek can find samples in this stream
    bool m_bCheckingNumbers = false;  // the first frames are decoded to learn whether the numbers agree
    bool m_bDetached = false;    // the decoder went past m_ullNext: it must be moved
    int m_nFramesInCall = 0;     // write callbacks of the current process_single
    // Block size of the first frame the current process_single handed to the
    // write callback, kept or not; 0 when none came or an error reported
    // just before it may concern that frame itself.
    uint32_t m_nFirstSizeInCall = 0;
    bool m_bNextFrameSuspect = false;  // the last error report may concern the next frame handed out
    // libFLAC passed over bytes (lost sync, a bad header) in the current
    // process_single before its frames.
    bool m_bBytesPassedOver = false;
    bool m_bFirstFrameAgain = false;  // the current process_single handed out the first frame again

    uint8_t* m_pBuffer = nullptr;  // the owner's PCM buffer during a block
    int64_t m_nCapacity = 0;
    int64_t m_nWritten = 0;

    CTambel* m_pOwner;
    bool m_bInfoTaken = false;   // m_info holds the STREAMINFO of the open
    bool m_bStreamInfo = false;  // a STREAMINFO came in this metadata pass
    int32_t m_nFault = PPI_OK;
};
