#include "plugins/dsd/FileInfoDSF.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/bytes/ByteOrder.h"
#include "plugins/dsd/BitReverse.h"

namespace morrow {

using platform::LoadBE32;
using platform::LoadLE32;
using platform::LoadLE64;

int32_t CFileInfo_DSF::GetPluginNameW(char16_t* name, int32_t count)
{
    return CopyText(u"DSF Plugin", name, count);
}

int32_t CFileInfo_DSF::GetFileTypeW(char16_t* type, int32_t count)
{
    return CopyText(u"DSF", type, count);
}

int32_t CFileInfo_DSF::GetPluginVersionW(char16_t* version, int32_t count)
{
    return CopyText(u"1.0.1", version, count);
}

int32_t CFileInfo_DSF::GetSampleUnit(int32_t* frames)
{
    if (frames == nullptr)
        return PPI_ERR_PARAM;
    *frames = 2048;
    return PPI_OK;
}

bool CFileInfo_DSF::ParseHeader()
{
    uint8_t dsd[28];
    if (m_reader.ReadExact(sizeof dsd, dsd) != ByteReader::Done || std::memcmp(dsd, "DSD ", 4) != 0)
        return false;
    m_state.m_ullFileSize = LoadLE64(dsd + 12);
    const uint64_t metadataOffset = LoadLE64(dsd + 20);

    uint8_t fmt[52];
    if (m_reader.ReadExact(sizeof fmt, fmt) != ByteReader::Done || std::memcmp(fmt, "fmt ", 4) != 0)
        return false;
    const uint32_t channels = LoadLE32(fmt + 24);
    const uint32_t frequency = LoadLE32(fmt + 28);
    const uint32_t bitsPerSample = LoadLE32(fmt + 32);
    const uint64_t sampleCount = LoadLE64(fmt + 36);
    const uint32_t blockSize = LoadLE32(fmt + 44);
    if (!SetChannels(channels) || frequency == 0 || (bitsPerSample != 1 && bitsPerSample != 8) ||
        blockSize != kBlockSize)
        return false;
    m_nSamplingFrequency = frequency;
    m_bLsbFirst = bitsPerSample == 1;

    uint8_t data[12];
    if (m_reader.ReadExact(sizeof data, data) != ByteReader::Done || std::memcmp(data, "data", 4) != 0)
        return false;
    m_state.m_bDataFound = true;
    m_state.m_nSampleOffset = kSampleOffset;

    // The sample count counts DSD bits per channel whatever the bits per
    // sample. Only whole block groups that the file really holds (before
    // the metadata chunk) are played.
    uint64_t end = m_reader.Size();
    if (metadataOffset > kSampleOffset)
        end = std::min(end, metadataOffset);
    const uint64_t groupBytes = uint64_t{kBlockSize} * m_nChannels;
    const uint64_t wholeGroups = end > kSampleOffset ? (end - kSampleOffset) / groupBytes : 0;
    const uint64_t bytesPerChannel = std::min(sampleCount / 8, wholeGroups * kBlockSize);
    m_state.m_ullDataBytes = bytesPerChannel * m_nChannels;

    if (metadataOffset != 0)
        ReadId3Tag(metadataOffset);
    return true;
}

namespace {

uint32_t Syncsafe(const uint8_t* p)
{
    return (uint32_t{p[0] & 0x7Fu} << 21) | (uint32_t{p[1] & 0x7Fu} << 14) | (uint32_t{p[2] & 0x7Fu} << 7) |
           uint32_t{p[3] & 0x7Fu};
}

}  // namespace

void CFileInfo_DSF::ReadId3Tag(uint64_t offset)
{
    uint8_t header[10];
    if (m_reader.SeekAbsolute(offset) != ByteReader::Done ||
        m_reader.ReadExact(sizeof header, header) != ByteReader::Done || std::memcmp(header, "ID3", 3) != 0)
        return;
    const uint8_t version = header[3];
    if (version != 3 && version != 4)
        return;

    int64_t remaining = Syncsafe(header + 6);
    if (header[5] & 0x40) {
        uint8_t sizeBytes[4];
        if (m_reader.ReadExact(4, sizeBytes) != ByteReader::Done)
            return;
        if (version == 3) {
            const uint32_t extendedSize = LoadBE32(sizeBytes);
            if (extendedSize != 6 && extendedSize != 10)
                return;
            uint8_t extended[10];
            if (m_reader.ReadExact(extendedSize, extended) != ByteReader::Done)
                return;
            remaining -= int64_t{LoadBE32(extended + 2)} + 4 + extendedSize;
        } else {
            const uint32_t extendedSize = Syncsafe(sizeBytes);
            if (extendedSize < 4 || m_reader.SeekRelative(extendedSize - 4) != ByteReader::Done)
                return;
            remaining -= extendedSize;
        }
    }

    bool titleSeen = false;
    bool artistSeen = false;
    std::vector<uint8_t> frameData;
    while (remaining > 0 && !(titleSeen && artistSeen)) {
        uint8_t frame[10];
        if (remaining < 10 || m_reader.ReadExact(sizeof frame, frame) != ByteReader::Done)
            break;
        remaining -= 10;
        const uint32_t size = version == 3 ? LoadBE32(frame + 4) : Syncsafe(frame + 4);
        const uint8_t flags = frame[9];
        if (remaining < int64_t{size})
            break;
        remaining -= size;

        const bool isTitle = std::memcmp(frame, "TIT2", 4) == 0;
        const bool isArtist = std::memcmp(frame, "TPE1", 4) == 0;
        const bool unreadable = version == 3 ? (flags & 0xE0) != 0 : (flags & 0x4C) != 0;
        if ((isTitle || isArtist) && !unreadable && size > 0) {
            if (size > m_reader.Size() - std::min(m_reader.Size(), m_reader.Position()))
                break;
            try {
                frameData.resize(size);
            } catch (const std::bad_alloc&) {
                frameData.clear();
            }
            if (frameData.size() == size) {
                if (m_reader.ReadExact(size, frameData.data()) != ByteReader::Done)
                    break;
                SetTagText(frameData.data() + 1, size - 1, frameData[0], isTitle ? m_tagTitle : m_tagArtist);
            } else if (m_reader.SeekRelative(size) != ByteReader::Done) {
                break;
            }
        } else if (m_reader.SeekRelative(size) != ByteReader::Done) {
            break;
        }
        titleSeen = titleSeen || isTitle;
        artistSeen = artistSeen || isArtist;
    }
}

int32_t CFileInfo_DSF::ConvertDoP(void** block, int32_t* size)
{
    return Convert(block, size, true);
}

int32_t CFileInfo_DSF::ConvertNative(void** block, int32_t* size)
{
    return Convert(block, size, false);
}

int32_t CFileInfo_DSF::Convert(void** block, int32_t* size, bool dop)
{
    const uint64_t frames = FramesToDeliver();
    if (frames == 0)
        return PPI_ERR_PARAM;
    const uint32_t channels = m_nChannels;
    const uint64_t groupBytes = uint64_t{kBlockSize} * channels;
    // The group area first: a failed allocation leaves no block held.
    std::vector<uint8_t> area;
    try {
        area.resize(groupBytes);
    } catch (const std::bad_alloc&) {
        return PPI_ERR_MEMORY;
    }
    const int32_t status = AllocOutBlock(frames);
    if (status != PPI_OK)
        return status;

    const uint32_t bytesPerFrame = dop ? 2 : 4;
    const uint64_t firstByte = static_cast<uint64_t>(m_state.m_nRangeFirst) * bytesPerFrame;
    uint64_t group = firstByte / kBlockSize;
    uint32_t inBlock = static_cast<uint32_t>(firstByte % kBlockSize);
    if (SeekFromData(group * groupBytes) != ByteReader::Done)
        return PPI_ERR_STATE;

    const auto& table = m_bLsbFirst ? kBitReverse : kBitKeep;
    uint8_t* out = m_state.m_outBlock.data();
    uint8_t marker = DOP_MARKER_A;
    uint64_t left = frames;
    while (left > 0) {
        if (m_reader.ReadExact(groupBytes, area.data()) != ByteReader::Done)
            return PPI_ERR_STATE;
        const uint64_t framesHere = std::min<uint64_t>((kBlockSize - inBlock) / bytesPerFrame, left);
        for (uint64_t f = 0; f < framesHere; ++f) {
            const uint32_t i = inBlock + static_cast<uint32_t>(f) * bytesPerFrame;
            for (uint32_t c = 0; c < channels; ++c) {
                const uint8_t* b = area.data() + c * kBlockSize + i;
                if (dop) {
                    out[0] = 0x00;
                    out[1] = table[b[1]];
                    out[2] = table[b[0]];
                    out[3] = marker;
                } else {
                    out[0] = table[b[0]];
                    out[1] = table[b[1]];
                    out[2] = table[b[2]];
                    out[3] = table[b[3]];
                }
                out += 4;
            }
            marker = marker == DOP_MARKER_A ? DOP_MARKER_B : DOP_MARKER_A;
        }
        left -= framesHere;
        inBlock = 0;
        ++group;
    }
    HandOutBlock(block, size);
    return PPI_OK;
}

}  // namespace morrow
