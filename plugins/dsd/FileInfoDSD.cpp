/*
 * Holds what the container readers share: opening, reset, frame arithmetic over the read range,
 * and the output block. Opening resets the old state, attaches the byte reader, then lets the
 * subclass's ParseHeader fill in the format, and keeps the source only if that is playable. A
 * conversion takes its length from FramesToDeliver, gets memory from AllocOutBlock, fills it and
 * publishes it through HandOutBlock; ReleaseBlock ends the hold.
 */
#include "plugins/dsd/FileInfoDSD.h"

#include <algorithm>
#include <limits>
#include <new>

#include "plugins/common/IdentityText.h"

namespace morrow {

int32_t CFileInfo_DSD::CopyText(std::u16string_view text, char16_t* buffer, int32_t count)
{
    return CopyIdentityText(text, buffer, count);
}

int32_t CFileInfo_DSD::GetPluginNameW(char16_t* name, int32_t count)
{
    return CopyText(u"", name, count);
}

int32_t CFileInfo_DSD::GetFileTypeW(char16_t* type, int32_t count)
{
    return CopyText(u"", type, count);
}

int32_t CFileInfo_DSD::GetPluginVersionW(char16_t* version, int32_t count)
{
    return CopyText(u"", version, count);
}

int32_t CFileInfo_DSD::GetSampleUnit(int32_t*)
{
    return PPI_OK;
}

int32_t CFileInfo_DSD::ConvertDoP(void**, int32_t*)
{
    return PPI_OK;
}

int32_t CFileInfo_DSD::ConvertNative(void**, int32_t*)
{
    return PPI_OK;
}

int32_t CFileInfo_DSD::OpenFile(const std::string& path)
{
    Reset();
    if (!m_reader.OpenFile(path))
        return PPI_ERR_FILE;
    return AfterOpen();
}

int32_t CFileInfo_DSD::OpenImage(const uint8_t* image, uint64_t size)
{
    Reset();
    m_reader.OpenImage(image, size);
    return AfterOpen();
}

int32_t CFileInfo_DSD::AfterOpen()
{
    // The delivered rate is the DSD rate / 16 (DoP) or / 32 (native); a rate
    // that announces 0 Hz in either mode cannot be played.
    const bool playable = ParseHeader() && m_state.m_bDataFound && m_nChannels > 0 &&
                          m_nChannels <= kMaxChannels && m_nSamplingFrequency / 32 > 0 &&
                          m_state.m_ullDataBytes / m_nChannels / 4 > 0;
    // The last test demands one whole native frame, 4 bytes per channel: with 6 channels, 24 data
    // bytes pass and 23 do not.
    if (!playable) {
        Reset();
        return PPI_ERR_FILE;
    }
    return PPI_OK;
}

// The output mode and m_nBytesPerChannel are left alone, so the chosen mode carries over to the
// next file.
void CFileInfo_DSD::Reset()
{
    m_reader.Close();
    m_state = ReaderState{};
    m_nSamplingFrequency = 0;
    m_nChannels = 0;
    m_nChannelMask = 0;
    m_tagTitle.Clear();
    m_tagArtist.Clear();
}

void CFileInfo_DSD::ReleaseBlock()
{
    constexpr size_t kKeptBytes = size_t{1} << 20;
    m_state.m_outBlock.Clear(kKeptBytes);
    m_state.m_staging.Clear(kKeptBytes);
    m_state.m_bBlockHeld = false;
}

bool CFileInfo_DSD::SetChannels(uint32_t channels)
{
    if (channels == 0 || channels > kMaxChannels)
        return false;
    m_nChannels = static_cast<uint16_t>(channels);
    // One low bit is set per channel: 2 channels give 0x3, 6 give 0x3F.
    m_nChannelMask = (1u << channels) - 1;
    return true;
}

uint64_t CFileInfo_DSD::TotalFrames() const
{
    if (m_nChannels == 0 || m_nBytesPerChannel <= 0)
        return 0;
    // Integer division drops an incomplete last frame: 4,103 bytes in 2 channels at 2 bytes each
    // give 1,025 frames.
    return m_state.m_ullDataBytes / m_nChannels / static_cast<uint64_t>(m_nBytesPerChannel);
}

uint64_t CFileInfo_DSD::FramesToDeliver() const
{
    const uint64_t total = TotalFrames();
    if (m_state.m_nRangeCount <= 0 || m_state.m_nRangeFirst < 0 ||
        static_cast<uint64_t>(m_state.m_nRangeFirst) >= total)
        return 0;
    // With 1,000 frames in total, a range of 256 from frame 900 is cut to 100.
    return std::min<uint64_t>(static_cast<uint64_t>(m_state.m_nRangeCount),
                              total - static_cast<uint64_t>(m_state.m_nRangeFirst));
}

int32_t CFileInfo_DSD::AllocOutBlock(uint64_t frames)
{
    // Each channel word takes 4 bytes in both modes. The int32_t limit is needed because
    // HandOutBlock narrows the size to that type.
    const uint64_t bytes = frames * m_nChannels * 4;
    if (bytes == 0 || bytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return PPI_ERR_PARAM;
    // Written whole by the packing before it is handed out.
    if (!m_state.m_outBlock.Resize(static_cast<size_t>(bytes)))
        return PPI_ERR_MEMORY;
    m_state.m_bBlockHeld = true;
    return PPI_OK;
}

void CFileInfo_DSD::HandOutBlock(void** block, int32_t* size)
{
    *block = m_state.m_outBlock.data();
    *size = static_cast<int32_t>(m_state.m_outBlock.size());
}

}  // namespace morrow
