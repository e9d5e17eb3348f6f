#include "OurDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Tambel.h"
#include "file/RegularFile.h"

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr uint32_t kMaxChannels = 6;

// The comment's field name matches (ASCII letters in any case) and is
// followed by '='.
bool IsField(std::string_view entry, std::string_view name)
{
    if (entry.size() <= name.size() || entry[name.size()] != '=')
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = entry[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i])
            return false;
    }
    return true;
}

// Packs one frame of per-channel samples as interleaved little-endian words
// of Bytes bytes each.
template <int Bytes>
void Pack(uint8_t* out, const FLAC__int32* const buffer[], uint32_t channels, uint32_t samples)
{
    for (uint32_t i = 0; i < samples; ++i) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const auto value = static_cast<uint32_t>(buffer[ch][i]);
            if constexpr (Bytes == 1) {
                *out++ = static_cast<uint8_t>(value + 128u);  // unsigned, 128 is zero
            } else {
                for (int b = 0; b < Bytes; ++b)
                    *out++ = static_cast<uint8_t>(value >> (8 * b));
            }
        }
    }
}

}  // namespace

OurDecoder::OurDecoder(CTambel& owner) : m_pOwner(&owner) {}

int32_t OurDecoder::OpenPath(const std::string& utf8Path)
{
    // A name that is no regular file (a pipe would hang an ordinary open) is
    // refused like a missing one.
    platform::RegularFile opened;
    if (!opened.Open(utf8Path))
        return PPI_ERR_PARAM;
    FILE* file = ::fdopen(opened.Fd(), "rb");
    if (file == nullptr)
        return PPI_ERR_PARAM;
    opened.Release();  // the stream holds the descriptor now
    if (init(file) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        // The decoder takes the stream as soon as it has checked its own
        // state; once it has, finishing the decoder closes it. Close it here
        // only when the decoder never took it.
        if (static_cast<::FLAC__StreamDecoderState>(get_state()) == FLAC__STREAM_DECODER_UNINITIALIZED)
            std::fclose(file);
        return PPI_ERR_PARAM;
    }
    return PPI_OK;
}

int32_t OurDecoder::StreamStatus() const
{
    if (m_nFault != PPI_OK)
        return m_nFault;
    if (!m_bStreamInfo || m_pBuffer == nullptr)
        return PPI_ERR_FILE;
    return PPI_OK;
}

int64_t OurDecoder::MaxBlockBytes() const
{
    return static_cast<int64_t>(m_nMaxBlockSize) * m_nChannels * (m_nBitsPerSample / 8);
}

bool OurDecoder::CountFrameSamples(uint64_t& samples)
{
    samples = 0;
    for (;;) {
        // A skip returns on a frame read, at the end of the stream or on a
        // failure; lost sync and bad headers in between are passed over.
        if (!skip_single_frame())
            return false;
        const auto state = static_cast<::FLAC__StreamDecoderState>(get_state());
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
            return true;
        if (state == FLAC__STREAM_DECODER_ABORTED)
            return false;
        samples += get_blocksize();
    }
}

bool OurDecoder::IsPlayable(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample,
                            uint32_t maxBlockSize)
{
    const bool depthOk = bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 ||
                         bitsPerSample == 32;
    return sampleRate > 0 && channels >= 1 && channels <= kMaxChannels &&
           maxBlockSize > 0 && depthOk;
}

int64_t OurDecoder::PcmBufferBytes(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample,
                                   uint32_t maxBlockSize)
{
    const int64_t blocks = 2 * ((static_cast<int64_t>(sampleRate) + maxBlockSize - 1) / maxBlockSize) + 1;
    return static_cast<int64_t>(bitsPerSample / 8) * channels * maxBlockSize * blocks;
}

void OurDecoder::CopyText(Text& text, std::string_view value)
{
    value = value.substr(0, value.find('\0'));
    size_t length = std::min(value.size(), kTextSize - 1);
    if (length < value.size()) {
        // Step back over at most three continuation bytes so that no
        // character is cut in two.
        for (int i = 0; i < 3 && length > 0 && (static_cast<uint8_t>(value[length]) & 0xC0) == 0x80; ++i)
            --length;
    }
    std::memcpy(text.data(), value.data(), length);
    text[length] = '\0';
}

void OurDecoder::TakeStreamInfo(const ::FLAC__StreamMetadata_StreamInfo& info)
{
    m_ullTotalSamples = info.total_samples;
    m_nSampleRate = info.sample_rate;
    m_nChannels = info.channels;
    m_nBitsPerSample = info.bits_per_sample;
    m_nMaxBlockSize = info.max_blocksize;
    m_bStreamInfo = true;
    m_nWritten = 0;
    m_pBuffer = nullptr;
    m_nCapacity = 0;
    m_nPlannedBytes = 0;

    if (!IsPlayable(m_nSampleRate, m_nChannels, m_nBitsPerSample, m_nMaxBlockSize)) {
        m_nFault = PPI_ERR_FILE;
        return;
    }
    const int64_t bytes = PcmBufferBytes(m_nSampleRate, m_nChannels, m_nBitsPerSample, m_nMaxBlockSize);
    uint8_t* block = nullptr;
    if (bytes > kInt32Max ||
        m_pOwner->AllocOutputBuffer(&block, static_cast<int32_t>(bytes)) != PPI_OK) {
        m_nFault = PPI_ERR_MEMORY;
        return;
    }
    m_nFault = PPI_OK;
    m_pBuffer = block;
    m_nCapacity = bytes;
    m_nPlannedBytes = bytes;
}

void OurDecoder::TakeComments(const ::FLAC__StreamMetadata_VorbisComment& comments)
{
    for (uint32_t i = 0; i < comments.num_comments; ++i) {
        const ::FLAC__StreamMetadata_VorbisComment_Entry& comment = comments.comments[i];
        if (comment.entry == nullptr)
            continue;
        const std::string_view entry(reinterpret_cast<const char*>(comment.entry), comment.length);
        if (IsField(entry, "title"))
            CopyText(m_szTitle, entry.substr(6));
        else if (IsField(entry, "artist"))
            CopyText(m_szArtist, entry.substr(7));
    }
}

void OurDecoder::metadata_callback(const ::FLAC__StreamMetadata* metadata) noexcept
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        TakeStreamInfo(metadata->data.stream_info);
    else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
        TakeComments(metadata->data.vorbis_comment);
}

bool OurDecoder::MakeRoom(int64_t frameBytes)
{
    const int64_t needed = m_nWritten + frameBytes;
    if (needed <= m_nCapacity)
        return true;
    // A frame larger than STREAMINFO announced: grow the buffer and keep what
    // it holds.
    uint8_t* block = nullptr;
    if (needed > kInt32Max || m_pOwner->GrowOutputBuffer(&block, static_cast<int32_t>(needed),
                                                         static_cast<int32_t>(m_nWritten)) != PPI_OK) {
        m_nFault = PPI_ERR_MEMORY;
        return false;
    }
    m_pBuffer = block;
    m_nCapacity = needed;
    return true;
}

::FLAC__StreamDecoderWriteStatus OurDecoder::write_callback(const ::FLAC__Frame* frame,
                                                            const FLAC__int32* const buffer[]) noexcept
{
    if (m_nFault != PPI_OK || !m_bStreamInfo || m_pBuffer == nullptr)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    // Every frame is packed in the layout STREAMINFO announced; a frame of
    // another layout cannot be delivered.
    if (frame->header.channels != m_nChannels || frame->header.bits_per_sample != m_nBitsPerSample) {
        m_nFault = PPI_ERR_FILE;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const uint32_t samples = frame->header.blocksize;
    const int64_t frameBytes = static_cast<int64_t>(samples) * m_nChannels * (m_nBitsPerSample / 8);
    if (!MakeRoom(frameBytes))
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

    uint8_t* out = m_pBuffer + m_nWritten;
    switch (m_nBitsPerSample) {
    case 8: Pack<1>(out, buffer, m_nChannels, samples); break;
    case 16: Pack<2>(out, buffer, m_nChannels, samples); break;
    case 24: Pack<3>(out, buffer, m_nChannels, samples); break;
    default: Pack<4>(out, buffer, m_nChannels, samples); break;
    }
    m_nWritten += frameBytes;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void OurDecoder::error_callback(::FLAC__StreamDecoderErrorStatus) noexcept
{
    // Lost sync and bad frames are skipped by the decoder; what cannot be
    // decoded ends the decode through its state.
}
