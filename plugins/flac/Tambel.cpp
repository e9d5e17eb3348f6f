#include "Tambel.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string_view>

#include "DecodeMutex.h"
#include "IdentityText.h"
#include "text/TextConvert.h"

namespace {

constexpr std::u16string_view kPluginName = u"FLAC Plugin";
constexpr std::u16string_view kFileType = u"FLAC";
constexpr std::u16string_view kVersion = u"1.0.0";

constexpr uint64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Runs an operation so that no exception leaves it: an allocation failure
// becomes PPI_ERR_MEMORY, anything else a failed step.
template <typename Fn>
int32_t Guarded(Fn&& fn) noexcept
{
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return PPI_ERR_MEMORY;
    } catch (...) {
        return PPI_ERR_STATE;
    }
}

// Copies a tag text into a caller's buffer; a text that does not fit leaves
// the buffer empty.
int32_t CopyTag(const OurDecoder::Text& text, uint8_t* buffer, int32_t size)
{
    const size_t length = std::strlen(text.data());
    if (length >= static_cast<size_t>(size)) {
        buffer[0] = 0;
        return PPI_ERR_STATE;
    }
    std::memcpy(buffer, text.data(), length + 1);
    return PPI_OK;
}

}  // namespace

CTambel::~CTambel()
{
    try {
        std::lock_guard lock(g_mutexDecode);
        m_pBuffer.reset();
    } catch (...) {
        // The lock could not be taken; the buffer goes with the object anyway.
    }
}

int32_t CTambel::GetPluginName(char16_t* name, int32_t count)
{
    return CopyIdentityText(kPluginName, name, count);
}

int32_t CTambel::GetFileType(char16_t* type, int32_t count)
{
    return CopyIdentityText(kFileType, type, count);
}

int32_t CTambel::GetPluginVersion(char16_t* version, int32_t count)
{
    return CopyIdentityText(kVersion, version, count);
}

void CTambel::Close() noexcept
{
    m_pBuffer.reset();
    m_nBufferSize = 0;
    m_nDecodedBytes = 0;
    m_szTitle[0] = '\0';
    m_szArtist[0] = '\0';
    m_nTotalSamples = 0;
    m_nSampleRate = 0;
    m_nChannels = 0;
    m_nBitsPerSample = 0;
    m_nMaxBlockSize = 0;
    m_bOpen = false;
}

int32_t CTambel::OpenFile(const char16_t* path)
{
    if (path == nullptr)
        return PPI_ERR_PARAM;
    return Guarded([&] {
        std::lock_guard lock(g_mutexDecode);
        Close();
        int32_t status = PPI_ERR_MEMORY;
        try {
            m_strPath = path;
            status = ReadStreamInfo();
        } catch (const std::bad_alloc&) {
        }
        if (status != PPI_OK)
            Close();
        return status;
    });
}

int32_t CTambel::ReadStreamInfo()
{
    // The decoder closes the file when it goes.
    OurDecoder decoder(*this);
    if (!decoder.is_valid())
        return PPI_ERR_MEMORY;
    decoder.set_md5_checking(true);
    decoder.set_metadata_respond_all();
    const int32_t opened = decoder.OpenPath(platform::Utf16ToUtf8(m_strPath));
    if (opened != PPI_OK)
        return opened;
    if (!decoder.process_until_end_of_metadata())
        return decoder.Fault() != PPI_OK ? decoder.Fault() : PPI_ERR_FILE;
    const int32_t status = decoder.StreamStatus();
    if (status != PPI_OK)
        return status;

    // A STREAMINFO may leave the length unknown (0), as a streaming encoder
    // writes it: the frames tell it then. A stream with no frame at all has
    // nothing to play. Every decode opens the file anew, so playback still
    // starts at the first sample.
    uint64_t totalSamples = decoder.TotalSamples();
    if (totalSamples == 0) {
        if (!decoder.CountFrameSamples(totalSamples))
            return decoder.Fault() != PPI_OK ? decoder.Fault() : PPI_ERR_FILE;
        if (totalSamples == 0)
            return PPI_ERR_FILE;
    }

    m_nTotalSamples = totalSamples;
    m_nSampleRate = decoder.SampleRate();
    m_nChannels = decoder.Channels();
    m_nBitsPerSample = decoder.BitsPerSample();
    m_nMaxBlockSize = decoder.MaxBlockSize();
    m_szTitle = decoder.Title();
    m_szArtist = decoder.Artist();
    m_bOpen = true;
    return PPI_OK;
}

int32_t CTambel::OpenMemory(const void* image, int32_t size)
{
    // Only files are read; the arguments are checked and nothing is opened.
    if (image == nullptr || size <= 0)
        return PPI_ERR_PARAM;
    return PPI_OK;
}

int32_t CTambel::GetTotalSamples(int32_t* frames)
{
    if (frames == nullptr)
        return PPI_ERR_PARAM;
    if (m_nTotalSamples > kInt32Max)
        return PPI_ERR_STATE;
    *frames = static_cast<int32_t>(m_nTotalSamples);
    return PPI_OK;
}

uint16_t CTambel::BlockAlign() const
{
    return static_cast<uint16_t>((m_nBitsPerSample / 8) * m_nChannels);
}

int32_t CTambel::GetTotalBytes(int32_t* bytes)
{
    if (bytes == nullptr)
        return PPI_ERR_PARAM;
    // At most 2^36 frames of at most 24 bytes: no overflow in 64 bits.
    const uint64_t total = m_nTotalSamples * BlockAlign();
    if (total > kInt32Max)
        return PPI_ERR_STATE;
    *bytes = static_cast<int32_t>(total);
    return PPI_OK;
}

int32_t CTambel::SetReadRange(int32_t first, int32_t last)
{
    m_nReadFirst = first;
    m_nReadLast = last;
    return PPI_OK;
}

int32_t CTambel::GetTags(uint8_t* title, int32_t titleSize, int32_t* titleEncoding,
                         uint8_t* artist, int32_t artistSize, int32_t* artistEncoding)
{
    if (title == nullptr || titleEncoding == nullptr || artist == nullptr || artistEncoding == nullptr ||
        titleSize <= 0 || artistSize <= 0)
        return PPI_ERR_PARAM;
    const int32_t titleStatus = CopyTag(m_szTitle, title, titleSize);
    const int32_t artistStatus = CopyTag(m_szArtist, artist, artistSize);
    *titleEncoding = m_nTitleEncoding;
    *artistEncoding = m_nArtistEncoding;
    return titleStatus != PPI_OK ? titleStatus : artistStatus;
}

int32_t CTambel::GetWaveFormat(WAVEFORMATEX* format)
{
    if (format == nullptr)
        return PPI_ERR_PARAM;
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = static_cast<uint16_t>(m_nChannels);
    format->nSamplesPerSec = m_nSampleRate;
    format->nBlockAlign = BlockAlign();
    format->nAvgBytesPerSec = format->nBlockAlign * m_nSampleRate;
    format->wBitsPerSample = static_cast<uint16_t>(m_nBitsPerSample);
    format->cbSize = 0;
    return PPI_OK;
}

int32_t CTambel::ReadData(void** block, int32_t* size)
{
    if (block == nullptr || size == nullptr)
        return PPI_ERR_PARAM;
    return Guarded([&] {
        std::lock_guard lock(g_mutexDecode);
        m_nDecodedBytes = 0;
        int32_t status = PPI_ERR_STATE;  // nothing open
        if (m_bOpen)
            status = m_nReadFirst < 0 ? PPI_ERR_PARAM : Decode();
        // Handed out also when the decode failed: what it delivered so far.
        *block = m_pBuffer.get();
        *size = m_nDecodedBytes;
        return status;
    });
}

int32_t CTambel::Decode()
{
    std::string path;
    try {
        path = platform::Utf16ToUtf8(m_strPath);
    } catch (const std::bad_alloc&) {
        return PPI_ERR_MEMORY;
    }
    // Only STREAMINFO reaches the metadata callback; the decoder closes the
    // file when it goes.
    OurDecoder decoder(*this);
    if (!decoder.is_valid())
        return PPI_ERR_MEMORY;
    decoder.set_md5_checking(true);
    const int32_t opened = decoder.OpenPath(path);
    if (opened != PPI_OK)
        return opened;
    const int32_t status = DecodeWith(decoder);
    // The buffer never exceeds 2147483647 bytes, nor does what it holds.
    m_nDecodedBytes = static_cast<int32_t>(decoder.Written());
    return status;
}

int32_t CTambel::DecodeWith(OurDecoder& decoder)
{
    // A new PCM buffer replaces the old one at the STREAMINFO.
    if (!decoder.process_until_end_of_metadata())
        return decoder.Fault() != PPI_OK ? decoder.Fault() : PPI_ERR_FILE;
    const int32_t stream = decoder.StreamStatus();
    if (stream != PPI_OK)
        return stream;
    // A length the STREAMINFO leaves unknown stays the one the open counted.
    if (decoder.TotalSamples() != 0)
        m_nTotalSamples = decoder.TotalSamples();
    m_nSampleRate = decoder.SampleRate();
    m_nChannels = decoder.Channels();
    m_nBitsPerSample = decoder.BitsPerSample();
    m_nMaxBlockSize = decoder.MaxBlockSize();
    // There is nothing to seek at or past the end.
    if (static_cast<uint64_t>(m_nReadFirst) >= m_nTotalSamples)
        return PPI_ERR_FILE;

    // Delivers the frame that holds the first sample, from that sample on.
    bool ok = decoder.seek_absolute(static_cast<FLAC__uint64>(m_nReadFirst));
    const uint64_t steps = 2 * ((static_cast<uint64_t>(m_nSampleRate) + m_nMaxBlockSize - 1) / m_nMaxBlockSize);
    for (uint64_t i = 0; ok && i < steps; ++i) {
        if (static_cast<::FLAC__StreamDecoderState>(decoder.get_state()) == FLAC__STREAM_DECODER_END_OF_STREAM)
            break;
        // Stop once the room planned for two seconds cannot take another
        // maximum block; an oversized frame that made the buffer grow ends
        // the decode too.
        if (decoder.PlannedRoom() < decoder.MaxBlockBytes())
            break;
        ok = decoder.process_single();
    }
    if (ok)
        return PPI_OK;
    return decoder.Fault() != PPI_OK ? decoder.Fault() : PPI_ERR_FILE;
}

int32_t CTambel::FreeData()
{
    if (!m_pBuffer)
        return PPI_ERR_STATE;
    return Guarded([&] {
        std::lock_guard lock(g_mutexDecode);
        m_pBuffer.reset();
        m_nBufferSize = 0;
        m_nDecodedBytes = 0;
        return PPI_OK;
    });
}

int32_t CTambel::IsMultiInstance(int32_t* flag)
{
    if (flag == nullptr)
        return PPI_ERR_PARAM;
    *flag = 1;
    return PPI_OK;
}

int32_t CTambel::GetSampleUnit(int32_t* frames)
{
    if (frames == nullptr)
        return PPI_ERR_PARAM;
    *frames = 1;
    return PPI_OK;
}

int32_t CTambel::IsDSD(int32_t* flag)
{
    if (flag == nullptr)
        return PPI_ERR_PARAM;
    *flag = 0;
    return PPI_OK;
}

int32_t CTambel::SetDecodeMode(int32_t)
{
    // PCM only: there is no decode mode to choose.
    return PPI_ERR_PARAM;
}

int32_t CTambel::AllocOutputBuffer(uint8_t** block, int32_t size)
{
    if (block == nullptr)
        return PPI_ERR_PARAM;
    *block = nullptr;
    m_pBuffer.reset();
    m_nBufferSize = 0;
    m_nDecodedBytes = 0;
    if (size <= 0)
        return PPI_ERR_PARAM;
    try {
        m_pBuffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return PPI_ERR_MEMORY;
    }
    m_nBufferSize = size;
    *block = m_pBuffer.get();
    return PPI_OK;
}

int32_t CTambel::GrowOutputBuffer(uint8_t** block, int32_t size, int32_t keep)
{
    if (block == nullptr || size <= 0 || keep < 0 || keep > m_nBufferSize || keep > size)
        return PPI_ERR_PARAM;
    try {
        auto larger = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
        if (keep > 0)
            std::memcpy(larger.get(), m_pBuffer.get(), static_cast<size_t>(keep));
        m_pBuffer = std::move(larger);
    } catch (const std::bad_alloc&) {
        return PPI_ERR_MEMORY;
    }
    m_nBufferSize = size;
    *block = m_pBuffer.get();
    return PPI_OK;
}
