#include "plugins/dsd/FileInfoDFF.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/bytes/ByteOrder.h"
#include "platform/dsd/DsdPacking.h"

namespace morrow {

using platform::LoadBE16;
using platform::LoadBE32;
using platform::LoadBE64;

namespace {

// The chunk ids the walk knows. Containers are stepped into; every other
// chunk is stepped over by its padded size.
constexpr std::array<const char*, 21> kDffChunkIds = {
    "FRM8", "FVER", "PROP", "COMT", "DSD ", "DST ", "DSTI", "DIIN", "MANF", "FS  ", "CHNL",
    "CMPR", "ABSS", "LSCO", "FRTE", "DSTF", "DSTC", "EMID", "MARK", "DIAR", "DITI",
};

bool IsId(const uint8_t* id, const char* name)
{
    return std::memcmp(id, name, 4) == 0;
}

}  // namespace

int32_t CFileInfo_DFF::GetPluginNameW(char16_t* name, int32_t count)
{
    return CopyText(u"DFF Plugin", name, count);
}

int32_t CFileInfo_DFF::GetFileTypeW(char16_t* type, int32_t count)
{
    return CopyText(u"DFF", type, count);
}

int32_t CFileInfo_DFF::GetPluginVersionW(char16_t* version, int32_t count)
{
    return CopyText(u"1.0.1", version, count);
}

int32_t CFileInfo_DFF::GetSampleUnit(int32_t* frames)
{
    if (frames == nullptr)
        return PPI_ERR_PARAM;
    *frames = 1;
    return PPI_OK;
}

bool CFileInfo_DFF::ParseHeader()
{
    bool compressed = false;
    uint32_t channels = 0;
    const uint64_t fileBytes = m_reader.Size();

    // Every step moves past at least a 12-byte header, so the walk ends.
    for (;;) {
        uint8_t header[12];
        if (m_reader.ReadExact(sizeof header, header) != ByteReader::Done)
            break;
        const uint64_t size = LoadBE64(header + 4);
        const uint64_t dataStart = m_reader.Position();
        const uint64_t padded = size + (size & 1);
        // Where the next chunk starts; past the end of the file when the size lies.
        const uint64_t next = (size >= fileBytes || padded > fileBytes - std::min(fileBytes, dataStart))
                                  ? std::numeric_limits<uint64_t>::max() / 2
                                  : dataStart + padded;

        const auto known = std::find_if(kDffChunkIds.begin(), kDffChunkIds.end(),
                                        [&](const char* id) { return IsId(header, id); });
        const std::string_view id = known != kDffChunkIds.end() ? *known : "";

        if (id == "FRM8") {
            // A size that would wrap names a file too large to play.
            m_state.m_ullFileSize = size > std::numeric_limits<uint64_t>::max() - 12
                                        ? std::numeric_limits<uint64_t>::max()
                                        : size + 12;
            if (m_reader.SeekRelative(4) != ByteReader::Done)  // form type
                break;
            continue;
        }
        if (id == "PROP") {
            if (m_reader.SeekRelative(4) != ByteReader::Done)  // property type
                break;
            continue;
        }
        if (id == "DST " || id == "DIIN")
            continue;

        if (id == "DSD ") {
            if (!m_state.m_bDataFound) {
                m_state.m_bDataFound = true;
                m_state.m_nSampleOffset = dataStart;
                m_state.m_ullDataBytes = std::min(size, fileBytes - std::min(fileBytes, dataStart));
            }
        } else if (id == "FS  ") {
            uint8_t rate[4];
            if (size >= 4 && m_reader.ReadExact(4, rate) == ByteReader::Done)
                m_nSamplingFrequency = LoadBE32(rate);
        } else if (id == "CHNL") {
            uint8_t count[2];
            if (size >= 2 && m_reader.ReadExact(2, count) == ByteReader::Done)
                channels = LoadBE16(count);
        } else if (id == "CMPR") {
            // A compression type that cannot be read is not known to be "DSD ".
            uint8_t type[4];
            compressed = !(size >= 4 && m_reader.ReadExact(4, type) == ByteReader::Done && IsId(type, "DSD "));
        } else if (id == "DIAR") {
            ReadText(size, m_tagArtist);
        } else if (id == "DITI") {
            ReadText(size, m_tagTitle);
        }
        if (m_reader.SeekAbsolute(next) != ByteReader::Done)
            break;
    }
    return !compressed && SetChannels(channels);
}

void CFileInfo_DFF::ReadText(uint64_t chunkSize, TagText& tag)
{
    uint8_t countBytes[4];
    if (chunkSize < 4 || m_reader.ReadExact(4, countBytes) != ByteReader::Done)
        return;
    const uint64_t available = m_reader.Size() - std::min(m_reader.Size(), m_reader.Position());
    const uint64_t count = std::min({uint64_t{LoadBE32(countBytes)}, chunkSize - 4, available});
    if (count == 0)
        return;
    std::vector<uint8_t> text;
    try {
        text.resize(count);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (m_reader.ReadExact(count, text.data()) == ByteReader::Done)
        SetTagText(text.data(), count, TAG_ENCODING_ANSI, tag);
}

int32_t CFileInfo_DFF::ConvertDoP(void** block, int32_t* size)
{
    return Convert(block, size, true);
}

int32_t CFileInfo_DFF::ConvertNative(void** block, int32_t* size)
{
    return Convert(block, size, false);
}

int32_t CFileInfo_DFF::Convert(void** block, int32_t* size, bool dop)
{
    const uint64_t frames = FramesToDeliver();
    if (frames == 0)
        return PPI_ERR_PARAM;
    const uint64_t channels = m_nChannels;
    const uint64_t bytesPerFrame = dop ? 2 : 4;
    const uint64_t stagingBytes = frames * channels * bytesPerFrame;
    // A block too large to hand out is refused before anything is staged
    // (the staging area may be as large as the block).
    if (frames * channels * 4 > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return PPI_ERR_PARAM;

    if (!m_state.m_staging.Resize(stagingBytes))
        return PPI_ERR_MEMORY;
    uint8_t* const staging = m_state.m_staging.data();
    const int32_t status = AllocOutBlock(frames);
    if (status != PPI_OK)
        return status;
    const uint64_t first = static_cast<uint64_t>(m_state.m_nRangeFirst);
    if (SeekFromData(first * channels * bytesPerFrame) != ByteReader::Done ||
        m_reader.ReadExact(stagingBytes, staging) != ByteReader::Done)
        return PPI_ERR_STATE;

    // The channels' bytes interleave: a channel's next byte is channels on.
    // Markers alternate frame by frame from the first frame handed out.
    if (dop)
        platform::dsd::StoreDopFramesInterleaved(m_state.m_outBlock.data(), staging, frames, channels, 0);
    else
        platform::dsd::StoreNativeFramesInterleaved(m_state.m_outBlock.data(), staging, frames, channels);
    HandOutBlock(block, size);
    return PPI_OK;
}

}  // namespace morrow
