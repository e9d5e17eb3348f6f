/*
 * Serves a FLAC file to a player as blocks of PCM. OpenFile builds a decoder and copies its
 * format, length and tags into the object; the query methods answer from those copies, and
 * ReadData has the decoder produce the block that begins at the start of the read range. The PCM
 * buffer belongs to the object, so a pointer from ReadData lasts only until the buffer is replaced
 * or released. Opening, reading, freeing and destruction hold g_mutexDecode; the query methods and
 * SetReadRange take no lock.
 */
#include "plugins/flac/Tambel.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string_view>

#include "platform/text/TextConvert.h"
#include "plugins/common/IdentityText.h"
#include "plugins/flac/DecodeMutex.h"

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
    // The terminator needs a byte too: a text of 10 bytes fits a size of 11 but not one of 10. The
    // size must be at least 1, which GetTags checks, because a refusal still writes buffer[0].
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
    // A destructor is noexcept by default, so an exception from taking the lock would end the
    // program if it got out.
    try {
        std::lock_guard lock(g_mutexDecode);
        m_pDecoder.reset();
        m_pBuffer.reset();
    } catch (...) {
        // The lock could not be taken; decoder and buffer go with the object anyway.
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

// Takes no lock itself; OpenFile calls it with g_mutexDecode held. The read range and the tag
// encodings survive it.
void CTambel::Close() noexcept
{
    m_pDecoder.reset();  // closes the file
    m_pBuffer.reset();
    m_nBufferSize = 0;
    m_nDecodedBytes = 0;
    m_szTitle[0] = '\0';
    m_szArtist[0] = '\0';
    m_nTotalSamples = 0;
    m_nSampleRate = 0;
    m_nChannels = 0;
    m_nBitsPerSample = 0;
    m_bOpen = false;
}

int32_t CTambel::OpenFile(const char16_t* path)
{
    if (path == nullptr)
        return PPI_ERR_PARAM;
    return Guarded([&] {
        std::lock_guard lock(g_mutexDecode);
        // The previous file is given up before the new one is tried, so a failed open leaves
        // nothing open.
        Close();
        int32_t status = PPI_ERR_MEMORY;
        // Caught here rather than left to Guarded, so that the Close below still clears a
        // half-made decoder; status then keeps its initial PPI_ERR_MEMORY.
        try {
            status = Open(path);
        } catch (const std::bad_alloc&) {
        }
        if (status != PPI_OK)
            Close();
        return status;
    });
}

int32_t CTambel::Open(const char16_t* path)
{
    const std::string utf8Path = platform::Utf16ToUtf8(path);
    m_pDecoder = std::make_unique<OurDecoder>(*this);
    const int32_t status = m_pDecoder->Open(utf8Path);
    if (status != PPI_OK)
        return status;
    m_nTotalSamples = m_pDecoder->TotalSamples();
    m_nSampleRate = m_pDecoder->SampleRate();
    m_nChannels = m_pDecoder->Channels();
    m_nBitsPerSample = m_pDecoder->BitsPerSample();
    m_szTitle = m_pDecoder->Title();
    m_szArtist = m_pDecoder->Artist();
    // Set last: ReadData uses the decoder only when this is true, so an open that fails earlier
    // never gets read from.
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
    // A longer stream is refused rather than cut to a wrong count; at 44100 Hz the limit is about
    // 13.5 hours. With nothing open the answer is 0 frames and PPI_OK.
    if (m_nTotalSamples > kInt32Max)
        return PPI_ERR_STATE;
    *frames = static_cast<int32_t>(m_nTotalSamples);
    return PPI_OK;
}

uint16_t CTambel::BlockAlign() const
{
    // Bytes of one frame over all channels: 24-bit stereo gives 24 / 8 * 2 = 6. The division is
    // exact because playable depths are 8, 16, 24 and 32 bits.
    return static_cast<uint16_t>((m_nBitsPerSample / 8) * m_nChannels);
}

int32_t CTambel::GetTotalBytes(int32_t* bytes)
{
    if (bytes == nullptr)
        return PPI_ERR_PARAM;
    // At most 2^36 frames of at most 24 bytes: no overflow in 64 bits.
    const uint64_t total = m_nTotalSamples * BlockAlign();
    // This limit is reached before the one in GetTotalSamples: at 4 bytes a frame it allows
    // 536870911 frames, so a long file can have a frame count but no byte count.
    if (total > kInt32Max)
        return PPI_ERR_STATE;
    *bytes = static_cast<int32_t>(total);
    return PPI_OK;
}

int32_t CTambel::SetReadRange(int32_t first, int32_t last)
{
    // Nothing is checked here; a negative first is refused by ReadData. Reading does not move the
    // range on, so the caller sets a new first for each block or gets the same audio again.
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
    // Both texts are copied before either status counts, so a title that does not fit does not
    // cost the caller the artist. When both fail, the title's status is returned.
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
    // Bytes per second, for example 4 * 44100 = 176400 for 16-bit stereo. It relies on nBlockAlign
    // having been set just above.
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
        // Cleared first, so that the paths that never reach the decoder report a size of 0.
        m_nDecodedBytes = 0;
        int32_t status = PPI_ERR_STATE;  // nothing open
        // A negative first must be caught before the cast below, where -1 would turn into the
        // largest 64-bit sample number.
        if (m_bOpen && m_nReadFirst < 0) {
            status = PPI_ERR_PARAM;
        } else if (m_bOpen) {
            // The decoder works in this object's buffer and may replace it, so m_pBuffer is read
            // for the caller only after this call.
            status = m_pDecoder->ReadBlock(static_cast<uint64_t>(m_nReadFirst));
            // The buffer never exceeds 2147483647 bytes, nor does what it holds.
            m_nDecodedBytes = static_cast<int32_t>(m_pDecoder->Written());
        }
        // Handed out also when the decode failed, with no bytes.
        *block = m_pBuffer.get();
        *size = m_nDecodedBytes;
        return status;
    });
}

int32_t CTambel::FreeData()
{
    if (!m_pBuffer)
        return PPI_ERR_STATE;
    return Guarded([&] {
        std::lock_guard lock(g_mutexDecode);
        // Only the block goes; the decoder stays open and the next ReadData can continue. A second
        // FreeData without a read between finds no buffer and answers PPI_ERR_STATE.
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
    // The old buffer is released before the new one is requested, so the two never exist together,
    // and any failure below leaves the object with none. No lock is taken here: ReadData already
    // holds g_mutexDecode while the decoder runs.
    m_pBuffer.reset();
    m_nBufferSize = 0;
    m_nDecodedBytes = 0;
    if (size <= 0)
        return PPI_ERR_PARAM;
    try {
        // The bytes start out uninitialised; only the first m_nDecodedBytes of them are audio once
        // a block is read.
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
    // The bounds on keep protect the copy on both sides: it may not read past the old buffer nor
    // write past the new one.
    if (block == nullptr || size <= 0 || keep < 0 || keep > m_nBufferSize || keep > size)
        return PPI_ERR_PARAM;
    try {
        // Allocated while the old buffer still exists, since its audio has to be copied over and
        // must survive a failed allocation.
        auto larger = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
        // With keep at 0 there may be no old buffer, and memcpy must not be given a null pointer
        // even for zero bytes.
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
