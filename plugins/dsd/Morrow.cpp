/*
 * Turns plug-in calls into work on one reader, whose fields hold the state the calls share: output
 * mode, bytes per channel, read range, tags and whether a block is held. Arguments checked here
 * are refused before the reader is touched, so such a refusal leaves an open file as it was.
 * Totals, ranges and blocks need an open file, and the output mode decides which conversion
 * ReadData runs. Totals too large for a signed 32-bit result come back as PPI_ERR_STATE, not cut
 * short.
 */
#include "plugins/dsd/Morrow.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "platform/text/TextConvert.h"

namespace morrow {

namespace {

constexpr uint64_t kInt32Max = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

// Copies a tag text into the caller's buffer; a text that does not fit
// leaves the buffer cleared.
bool CopyTag(const TagText& tag, uint8_t* buffer, int32_t size)
{
    // Without a text the buffer is left untouched and the copy counts as a success.
    if (tag.Empty())
        return true;
    // The stored size includes the two closing zero bytes, so a text of 10 bytes needs a buffer of
    // 12.
    if (tag.bytes.size() > static_cast<uint64_t>(size)) {
        std::memset(buffer, 0, static_cast<size_t>(size));
        return false;
    }
    std::memcpy(buffer, tag.bytes.data(), tag.bytes.size());
    return true;
}

}  // namespace

// Takes ownership of the reader, which must not be null because the methods use it unchecked.
CMorrow::CMorrow(std::unique_ptr<CFileInfo_DSD> reader) : m_pReader(std::move(reader)) {}

CMorrow::~CMorrow() = default;

int32_t CMorrow::GetPluginName(char16_t* name, int32_t count)
{
    if (name == nullptr || count <= 0)
        return PPI_ERR_PARAM;
    return m_pReader->GetPluginNameW(name, count);
}

int32_t CMorrow::GetFileType(char16_t* type, int32_t count)
{
    if (type == nullptr || count <= 0)
        return PPI_ERR_PARAM;
    return m_pReader->GetFileTypeW(type, count);
}

int32_t CMorrow::GetPluginVersion(char16_t* version, int32_t count)
{
    if (version == nullptr || count <= 0)
        return PPI_ERR_PARAM;
    return m_pReader->GetPluginVersionW(version, count);
}

int32_t CMorrow::OpenFile(const char16_t* path)
{
    if (path == nullptr)
        return PPI_ERR_PARAM;
    std::string utf8Path;
    try {
        utf8Path = platform::Utf16ToUtf8(std::u16string_view(path));
    } catch (...) {
        // Only an allocation can fail here, and no exception crosses the
        // boundary; the earlier file is closed as by any other failed open.
        m_pReader->Reset();
        return PPI_ERR_MEMORY;
    }
    return m_pReader->OpenFile(utf8Path);
}

int32_t CMorrow::OpenMemory(const void* image, int32_t size)
{
    if (image == nullptr || size <= 0)
        return PPI_ERR_PARAM;
    return m_pReader->OpenImage(static_cast<const uint8_t*>(image), static_cast<uint64_t>(size));
}

int32_t CMorrow::GetTotalSamples(int32_t* frames)
{
    if (frames == nullptr)
        return PPI_ERR_PARAM;
    // The total depends on the output mode, so neither mode being set is a state error, like no
    // open file.
    if (!m_pReader->IsOpen() ||
        (m_pReader->m_nOutputMode != DSD_OUTPUT_DOP && m_pReader->m_nOutputMode != DSD_OUTPUT_NATIVE))
        return PPI_ERR_STATE;
    const uint64_t total = m_pReader->TotalFrames();
    if (total > kInt32Max)
        return PPI_ERR_STATE;
    *frames = static_cast<int32_t>(total);
    return PPI_OK;
}

int32_t CMorrow::GetTotalBytes(int32_t* bytes)
{
    if (bytes == nullptr)
        return PPI_ERR_PARAM;
    if (!m_pReader->IsOpen() || m_pReader->m_state.m_ullFileSize >= (uint64_t{1} << 32))
        return PPI_ERR_STATE;
    // Each channel takes four bytes per frame in both modes: 44100 stereo frames make 44100 * 2 *
    // 4 = 352800 bytes.
    const uint64_t total = m_pReader->TotalFrames() * m_pReader->m_nChannels * 4;
    if (total > kInt32Max)
        return PPI_ERR_STATE;
    *bytes = static_cast<int32_t>(total);
    return PPI_OK;
}

int32_t CMorrow::SetReadRange(int32_t first, int32_t last)
{
    if (last < first || first < 0 || last < 0)
        return PPI_ERR_PARAM;
    if (!m_pReader->IsOpen())
        return PPI_ERR_STATE;
    auto& state = m_pReader->m_state;
    state.m_nRangeFirst = first;
    state.m_nRangeLast = last;
    // Both ends belong to the range, so 10 to 19 counts 10 frames. The test runs in 64 bits
    // because 0 to 2147483647 would count one more than int32_t holds; that count is capped at the
    // maximum.
    state.m_nRangeCount = static_cast<int32_t>(int64_t{last} - first + 1 > std::numeric_limits<int32_t>::max()
                                                   ? std::numeric_limits<int32_t>::max()
                                                   : last - first + 1);
    return PPI_OK;
}

int32_t CMorrow::GetTags(uint8_t* title, int32_t titleSize, int32_t* titleEncoding, uint8_t* artist,
                         int32_t artistSize, int32_t* artistEncoding)
{
    if (title == nullptr || titleEncoding == nullptr || artist == nullptr || artistEncoding == nullptr ||
        titleSize <= 0 || artistSize <= 0)
        return PPI_ERR_PARAM;
    *titleEncoding = m_pReader->m_tagTitle.encoding;
    *artistEncoding = m_pReader->m_tagArtist.encoding;
    // Both copies run before the results are joined, so a title that does not fit still lets the
    // artist through. The encodings are already written by then, even when PPI_ERR_STATE follows.
    const bool titleFits = CopyTag(m_pReader->m_tagTitle, title, titleSize);
    const bool artistFits = CopyTag(m_pReader->m_tagArtist, artist, artistSize);
    return titleFits && artistFits ? PPI_OK : PPI_ERR_STATE;
}

int32_t CMorrow::GetWaveFormat(WAVEFORMATEX* format)
{
    if (format == nullptr)
        return PPI_ERR_PARAM;
    const CFileInfo_DSD& r = *m_pReader;
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = r.m_nChannels;
    // One output frame carries 8 * m_nBytesPerChannel one-bit samples per channel. At 2822400 Hz,
    // DoP gives 2822400 / 16 = 176400 frames per second and native 2822400 / 32 = 88200.
    f.nSamplesPerSec = r.m_nSamplingFrequency / (8u * static_cast<uint32_t>(r.m_nBytesPerChannel));
    f.nBlockAlign = static_cast<uint16_t>(r.m_nChannels * 4);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    // DoP states 24 significant bits, while nBlockAlign still counts four bytes per channel.
    f.wBitsPerSample = r.m_nOutputMode == DSD_OUTPUT_DOP ? 24 : 32;
    f.cbSize = 0;
    std::memcpy(format, &f, sizeof f);
    return PPI_OK;
}

int32_t CMorrow::ReadData(void** block, int32_t* size)
{
    if (block == nullptr || size == nullptr)
        return PPI_ERR_PARAM;
    // One block is out at a time: while m_bBlockHeld is set, another read is refused.
    if (m_pReader->m_state.m_bBlockHeld || !m_pReader->IsOpen())
        return PPI_ERR_STATE;
    switch (m_pReader->m_nOutputMode) {
    case DSD_OUTPUT_DOP:
        return m_pReader->ConvertDoP(block, size);
    case DSD_OUTPUT_NATIVE:
        return m_pReader->ConvertNative(block, size);
    default:
        return PPI_ERR_STATE;
    }
}

int32_t CMorrow::FreeData()
{
    m_pReader->ReleaseBlock();
    return PPI_OK;
}

int32_t CMorrow::IsMultiInstance(int32_t* flag)
{
    if (flag == nullptr)
        return PPI_ERR_PARAM;
    *flag = 1;
    return PPI_OK;
}

int32_t CMorrow::GetSampleUnit(int32_t* frames)
{
    return m_pReader->GetSampleUnit(frames);
}

int32_t CMorrow::IsDSD(int32_t* flag)
{
    if (flag == nullptr)
        return PPI_ERR_PARAM;
    *flag = 1;
    return PPI_OK;
}

int32_t CMorrow::SetDecodeMode(int32_t mode)
{
    switch (mode) {
    case DECODE_MODE_DOP:
        // Mode and bytes per channel change together, since GetWaveFormat derives the frame rate
        // from the second. An unknown mode changes neither.
        m_pReader->m_nOutputMode = DSD_OUTPUT_DOP;
        m_pReader->m_nBytesPerChannel = 2;
        return PPI_OK;
    case DECODE_MODE_NATIVE:
        m_pReader->m_nOutputMode = DSD_OUTPUT_NATIVE;
        m_pReader->m_nBytesPerChannel = 4;
        return PPI_OK;
    default:
        return PPI_ERR_PARAM;
    }
}

}  // namespace morrow
