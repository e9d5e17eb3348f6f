/*
 * Reads DSF files: ParseHeader checks three fixed-size headers in file order, works out how much
 * sample data can be played and fetches the ID3v2 title and artist. Samples lie in groups holding
 * one block per channel, so Convert loads a whole group into the staging area and interleaves it
 * into 4-byte words, one per channel per frame. The bit order found in the header stays in
 * m_bLsbFirst and decides whether bits are reversed. Convert depends on the channel count, data
 * extent and read range being set beforehand.
 */
#include "plugins/dsd/FileInfoDSF.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "platform/bytes/ByteOrder.h"
#include "platform/dsd/DsdPacking.h"
#include "platform/tags/Id3v2Reader.h"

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
    // The block size must match exactly because Convert computes its offsets from kBlockSize, not
    // from the header's value.
    if (!SetChannels(channels) || frequency == 0 || (bitsPerSample != 1 && bitsPerSample != 8) ||
        blockSize != kBlockSize)
        return false;
    m_nSamplingFrequency = frequency;
    // A value of 1 means the earliest bit sits in bit 0 and bytes need reversing; 8 means they are
    // already in output order.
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
    // An offset of 0 or one that doesn't lie beyond the start of the samples cannot bound them, so
    // it is ignored here.
    if (metadataOffset > kSampleOffset)
        end = std::min(end, metadataOffset);
    const uint64_t groupBytes = uint64_t{kBlockSize} * m_nChannels;
    // Incomplete groups are dropped because Convert reads every group in full, even the last. With
    // 4,096-byte blocks, 2 channels and 20,000 bytes available, 2 groups remain, or 8,192 bytes
    // per channel; a sample count of 60,000 lowers that to 7,500.
    const uint64_t wholeGroups = end > kSampleOffset ? (end - kSampleOffset) / groupBytes : 0;
    const uint64_t bytesPerChannel = std::min(sampleCount / 8, wholeGroups * kBlockSize);
    m_state.m_ullDataBytes = bytesPerChannel * m_nChannels;

    // Reading the tag moves the cursor, so it comes after the headers; Convert seeks to its own
    // start.
    if (metadataOffset != 0)
        ReadId3Tag(metadataOffset);
    return true;
}

void CFileInfo_DSF::ReadId3Tag(uint64_t offset)
{
    // This test also keeps the subtraction below from wrapping.
    if (offset >= m_reader.Size())
        return;
    // A file that ends inside the tag gives what it holds of it.
    const uint64_t available = m_reader.Size() - offset;
    try {
        // The callback turns offsets within the tag into file offsets and answers false when the
        // seek or the read fails.
        const platform::Id3v2TitleArtist found =
            platform::ReadId3v2TitleArtist(available, [&](uint64_t at, std::span<uint8_t> into) {
                return m_reader.SeekAbsolute(offset + at) == ByteReader::Done &&
                       m_reader.ReadExact(into.size(), into.data()) == ByteReader::Done;
            });
        if (found.title)
            SetTagText(found.title->bytes.data(), found.title->bytes.size(), found.title->encoding, m_tagTitle);
        if (found.artist)
            SetTagText(found.artist->bytes.data(), found.artist->bytes.size(), found.artist->encoding, m_tagArtist);
    } catch (const std::bad_alloc&) {
        // No title or artist then; the file still plays.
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
    if (!m_state.m_staging.Resize(groupBytes))
        return PPI_ERR_MEMORY;
    uint8_t* const area = m_state.m_staging.data();
    const int32_t status = AllocOutBlock(frames);
    if (status != PPI_OK)
        return status;

    const uint32_t bytesPerFrame = dop ? 2 : 4;
    // DoP frame 3,000 starts at byte 6,000 of each channel; with 4,096-byte blocks that is group
    // 1, byte 1,904 of the block.
    const uint64_t firstByte = static_cast<uint64_t>(m_state.m_nRangeFirst) * bytesPerFrame;
    uint64_t group = firstByte / kBlockSize;
    uint32_t inBlock = static_cast<uint32_t>(firstByte % kBlockSize);
    if (SeekFromData(group * groupBytes) != ByteReader::Done)
        return PPI_ERR_STATE;

    uint8_t* out = m_state.m_outBlock.data();
    uint64_t left = frames;
    while (left > 0) {
        // Groups follow one another in the file, so the single seek above serves the whole loop.
        if (m_reader.ReadExact(groupBytes, area) != ByteReader::Done)
            return PPI_ERR_STATE;
        // Continuing that example, 2,192 bytes are left in the block, so the first pass yields at
        // most 1,096 frames.
        const uint64_t framesHere = std::min<uint64_t>((kBlockSize - inBlock) / bytesPerFrame, left);
        // Markers alternate frame by frame from the first frame handed out.
        const uint64_t framesBefore = frames - left;
        const size_t stride = size_t{channels} * 4;
        if (channels == 2) {
            // Both channels in one pass, bits reversed on the way.
            const uint8_t* l = area + inBlock;
            const uint8_t* r = area + kBlockSize + inBlock;
            if (dop)
                platform::dsd::StoreDopStereoRun(out, l, r, framesHere, framesBefore, m_bLsbFirst);
            else
                platform::dsd::StoreNativeStereoRun(out, l, r, framesHere, m_bLsbFirst);
        } else {
            // Reversing in place is possible because the area is reloaded on each pass; the run
            // functions below take no bit-order argument.
            if (m_bLsbFirst)
                platform::dsd::ReverseBitsOfRun(area, area, groupBytes);
            for (uint32_t c = 0; c < channels; ++c) {
                // Channel c's block starts c blocks into the group, and its words go to every
                // stride-th position from c * 4.
                const uint8_t* b = area + c * kBlockSize + inBlock;
                if (dop)
                    platform::dsd::StoreDopRun(out + c * 4, stride, b, framesHere, framesBefore);
                else
                    platform::dsd::StoreNativeRun(out + c * 4, stride, b, framesHere);
            }
        }
        out += framesHere * stride;
        left -= framesHere;
        // Only the first group can start in mid-block; later ones are used from their first byte.
        inBlock = 0;
        ++group;
    }
    // Reached only once all frames are written; a failed read returns earlier and leaves the
    // caller's block and size untouched.
    HandOutBlock(block, size);
    return PPI_OK;
}

}  // namespace morrow
