#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <FLAC++/decoder.h>

#include "PlayerPluginIF.h"

class CTambel;

// The FLAC file decoder of one open or one decode of a CTambel. Its metadata
// callback takes the stream values and the title and artist, and asks the
// owner for a PCM buffer at every STREAMINFO; its write callback packs the
// decoded samples into that buffer as interleaved little-endian PCM.
class OurDecoder : public FLAC::Decoder::File {
public:
    // Room of a tag text with its terminator.
    static constexpr size_t kTextSize = 514;
    using Text = std::array<char, kTextSize>;

    explicit OurDecoder(CTambel& owner);
    ~OurDecoder() override = default;
    OurDecoder(const OurDecoder&) = delete;
    OurDecoder& operator=(const OurDecoder&) = delete;

    // Opens a regular file for reading, without waiting on a name that is
    // none, and initialises the decoder on it; from then on the decoder owns
    // the stream. PPI_OK, or PPI_ERR_PARAM when the file cannot be opened, is
    // no regular file or the decoder cannot be initialised on it.
    int32_t OpenPath(const std::string& utf8Path);

    // After the metadata pass: PPI_OK when a STREAMINFO of a playable stream
    // arrived and its PCM buffer exists; PPI_ERR_FILE for a missing or
    // unplayable STREAMINFO; PPI_ERR_MEMORY when the buffer could not be had.
    int32_t StreamStatus() const;
    // The first failure a callback met (PPI_ERR_FILE or PPI_ERR_MEMORY), or PPI_OK.
    int32_t Fault() const { return m_nFault; }

    uint64_t TotalSamples() const { return m_ullTotalSamples; }
    uint32_t SampleRate() const { return m_nSampleRate; }
    uint32_t Channels() const { return m_nChannels; }
    uint32_t BitsPerSample() const { return m_nBitsPerSample; }
    uint32_t MaxBlockSize() const { return m_nMaxBlockSize; }
    const Text& Title() const { return m_szTitle; }
    const Text& Artist() const { return m_szArtist; }

    // Bytes packed into the buffer since the last STREAMINFO.
    int64_t Written() const { return m_nWritten; }
    // Bytes of one maximum block of the stream.
    int64_t MaxBlockBytes() const;
    // Bytes the buffer was sized for at the STREAMINFO minus the bytes
    // written; negative once an oversized frame made the buffer grow.
    int64_t PlannedRoom() const { return m_nPlannedBytes - m_nWritten; }

    // Counts the samples of the frames from the decoder's position to the end
    // of the stream by reading each frame's header and skipping its body, for
    // a STREAMINFO that leaves the total unknown (0). False when the walk
    // cannot reach the end; samples then holds what was counted.
    bool CountFrameSamples(uint64_t& samples);

    // The stream can be played: a rate, 1 to 6 channels, a maximum block size
    // and 8, 16, 24 or 32 bits per sample. The total sample count may be
    // unknown (0); whether there are samples is up to the frames.
    static bool IsPlayable(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample,
                           uint32_t maxBlockSize);
    // Size of the PCM buffer of a playable stream: two seconds of audio in
    // whole maximum blocks plus one block more.
    static int64_t PcmBufferBytes(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample,
                                  uint32_t maxBlockSize);
    // Copies a comment value into a tag text, cut at the first zero byte and
    // shortened at a UTF-8 character boundary to fit with its terminator.
    static void CopyText(Text& text, std::string_view value);

protected:
    ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[]) noexcept override;
    void metadata_callback(const ::FLAC__StreamMetadata* metadata) noexcept override;
    void error_callback(::FLAC__StreamDecoderErrorStatus status) noexcept override;

private:
    void TakeStreamInfo(const ::FLAC__StreamMetadata_StreamInfo& info);
    void TakeComments(const ::FLAC__StreamMetadata_VorbisComment& comments);
    bool MakeRoom(int64_t frameBytes);

    uint64_t m_ullTotalSamples = 0;
    uint32_t m_nSampleRate = 0;
    uint32_t m_nChannels = 0;
    uint32_t m_nBitsPerSample = 0;
    uint32_t m_nMaxBlockSize = 0;
    int64_t m_nWritten = 0;
    uint8_t* m_pBuffer = nullptr;  // the owner's PCM buffer
    int64_t m_nCapacity = 0;
    int64_t m_nPlannedBytes = 0;
    Text m_szTitle{};
    Text m_szArtist{};
    CTambel* m_pOwner;
    bool m_bStreamInfo = false;
    int32_t m_nFault = PPI_OK;
};
