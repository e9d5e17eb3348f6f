/*
 * Plays a file through a decoder plug-in object that is looked up by file extension. Init opens
 * the file and stores tags, format and frame count in m_info; SetRange turns a start position into
 * the frame cursor m_nFramePos; Read moves that cursor block by block up to m_nFrameEnd, and
 * ReadAll repeats Read until the data ends. SetRange and Read use the format and frame count from
 * Init, so the order is Init, SetRange, then reading. Without a plug-in object these calls answer
 * MUSICDATA_ERR_SEQUENCE.
 */
#include "core/plugin/MusicDataPlugin.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/globals/CoreSettings.h"
#include "core/plugin/PluginRegistry.h"
#include "core/source/TagTextConvert.h"
#include "platform/util/ScopeExit.h"

namespace {

// Frames a plug-in is asked for at most per block.
constexpr uint32_t kFramesPerRead = 10240;

}  // namespace

CMusicDataPlugin::CMusicDataPlugin(const std::u16string& path) : m_pPlugin(FindPluginForFile(path))
{
    FillTypeInfo();
}

CMusicDataPlugin::CMusicDataPlugin(const std::u16string& path, int32_t decodeMode)
    : m_pPlugin(FindPluginForFile(path)), m_decodeMode(decodeMode)
{
    FillTypeInfo();
}

CMusicDataPlugin::CMusicDataPlugin(size_t registryIndex)
{
    // An index past the registry leaves m_pPlugin null, and GetTypeInfo then returns null.
    if (registryIndex < g_Plugins.size()) {
        const PluginRecord& record = g_Plugins[registryIndex];
        m_pPlugin = record.pInstance;
        // A null pInstance marks a plug-in that makes one object per file. The dot turns the type
        // into a path with that extension: "abc" is looked up as ".abc".
        if (m_pPlugin == nullptr) {
            // Made through the registry so that it goes back to its module.
            m_pPlugin = FindPluginForFile(u"." + record.strFileType);
        }
    }
    FillTypeInfo();
}

CMusicDataPlugin::~CMusicDataPlugin()
{
    // A shared object is not among the instances made for a file, so this call leaves it alive for
    // the other sources that use it.
    ReleasePluginInstance(m_pPlugin);
}

void CMusicDataPlugin::FillTypeInfo()
{
    if (m_pPlugin == nullptr)
        return;
    // The zeroed arrays are two characters longer than the size told to the plug-in, so even a
    // text that fills all 256 is terminated.
    std::array<char16_t, 258> name{}, type{};
    m_pPlugin->GetPluginName(name.data(), 256);
    m_pPlugin->GetFileType(type.data(), 256);
    m_typeInfo.description = name.data();
    m_typeInfo.extension = type.data();
    m_hasTypeInfo = true;
}

const MusicDataTypeInfo* CMusicDataPlugin::GetTypeInfo()
{
    return m_hasTypeInfo ? &m_typeInfo : nullptr;
}

int32_t CMusicDataPlugin::Init(const std::u16string& path)
{
    if (m_pPlugin == nullptr)
        return MUSICDATA_ERR_SEQUENCE;
    // A shared object may have served another source before this one, so its data is freed before
    // the next file is opened.
    m_pPlugin->FreeData();
    // The mode has to be set before OpenFile. One given to the constructor wins; otherwise the
    // player's mode at this moment counts.
    SetDecodeMode(m_decodeMode.value_or(g_nDecodeMode.load()));
    const int32_t opened = m_pPlugin->OpenFile(path.c_str());
    if (opened != PPI_OK)
        return opened;
    m_info.nSourceType = SOURCE_PLUGIN;

    std::array<uint8_t, 514> title{}, artist{};
    int32_t titleEncoding = TAG_ENCODING_ANSI;
    int32_t artistEncoding = TAG_ENCODING_ANSI;
    m_pPlugin->GetTags(title.data(), 512, &titleEncoding, artist.data(), 512, &artistEncoding);
    // Only the low byte of the encoding counts: 0x0103 is taken as 3.
    m_info.strTitle = ConvertTagText(title.data(), 512, titleEncoding & 0xFF);
    m_info.strArtist = ConvertTagText(artist.data(), 512, artistEncoding & 0xFF);

    std::array<char16_t, 8> type{};
    m_pPlugin->GetFileType(type.data(), 7);
    m_info.strFormatName = type.data();

    WAVEFORMATEX format{};
    m_pPlugin->GetWaveFormat(&format);
    m_info.wfx = format;
    int32_t frames = 0;
    // An unknown length becomes 0 frames, which makes the range that SetRange sets empty.
    if (m_pPlugin->GetTotalSamples(&frames) != PPI_OK || frames < 0)
        frames = 0;
    int32_t bytes = 0;
    int32_t status = m_pPlugin->GetTotalBytes(&bytes);
    m_info.nDataSize = static_cast<uint32_t>(bytes);

    // A stream nothing can be measured or played by is broken.
    if (format.nSamplesPerSec == 0 || format.nBlockAlign == 0)
        return status != PPI_OK ? status : MUSICDATA_ERR_BROKEN;
    // A plug-in answers its byte length in 32 signed bits, which a long DoP
    // stream outgrows (DSD128 beyond 12 minutes, DSD256 beyond 6). Reads go
    // by frames, so such a stream plays; its size is the frames' bytes.
    if (status != PPI_OK && frames > 0) {
        // The product is formed in 64 bits and capped: 1,000,000,000 frames of 8 bytes would be
        // 8,000,000,000 and are stored as 4,294,967,295.
        m_info.nDataSize = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{static_cast<uint32_t>(frames)} * format.nBlockAlign, UINT32_MAX));
        status = PPI_OK;
    }
    if (m_info.wfx.nAvgBytesPerSec == 0)
        m_info.wfx.nAvgBytesPerSec = 1;
    // The length is in 1/75 seconds while nEnd below is in frames: 441000 frames at 44100 Hz give
    // a length of 750 and an end of 441000.
    m_info.nLength = static_cast<uint32_t>(static_cast<double>(frames) / format.nSamplesPerSec * 75.0);
    m_info.nStart = 0;
    m_info.nEnd = frames;
    return status;
}

int32_t CMusicDataPlugin::GetTrackCount(int32_t* count)
{
    if (count != nullptr)
        *count = 1;
    return MUSICDATA_OK;
}

int32_t CMusicDataPlugin::GetTrackInfo(int32_t index, TrackInfo* out)
{
    // A plug-in file counts as a single track, so 0 is the one valid index.
    if (index != 0 || out == nullptr)
        return MUSICDATA_ERR_PARAM;
    CopyTrackDescription(m_info, *out);
    return MUSICDATA_OK;
}

// Never returns 0, because the callers divide by the result. They must check m_pPlugin first; it
// is not checked here.
uint32_t CMusicDataPlugin::SampleUnit()
{
    int32_t unit = 1;
    if (m_pPlugin->GetSampleUnit(&unit) != PPI_OK || unit <= 0)
        unit = 1;
    return static_cast<uint32_t>(unit);
}

// The start is in 1/75 seconds. It is cut to whole seconds, then down to a multiple of the sample
// unit: start 200 at 44100 Hz with a unit of 1000 gives 2 seconds, 88200 frames, and so frame
// 88000.
int32_t CMusicDataPlugin::SetRange(uint32_t start, uint32_t end)
{
    if (m_pPlugin == nullptr)
        return MUSICDATA_ERR_SEQUENCE;
    const uint32_t unit = SampleUnit();
    // The start counts in whole seconds, computed in 64 bits.
    const uint64_t firstFrame = uint64_t{start / 75} * m_info.wfx.nSamplesPerSec / unit * unit;
    const uint32_t frameEnd = static_cast<uint32_t>(std::max(m_info.nEnd, 0));
    // A start beyond the stream lands on its end, so the next Read reports the end of data.
    const uint32_t first = static_cast<uint32_t>(std::min<uint64_t>(firstFrame, frameEnd));
    m_nFramePos = first;
    m_nFrameEnd = frameEnd;
    const auto last = static_cast<int32_t>(std::min<uint64_t>(end, std::numeric_limits<int32_t>::max()));
    // The end handed over is never below the start, so the plug-in gets no inverted range.
    return m_pPlugin->SetReadRange(static_cast<int32_t>(first), std::max(last, static_cast<int32_t>(first)));
}

int32_t CMusicDataPlugin::Read(uint8_t** data, uint32_t* size)
{
    if (data == nullptr || size == nullptr)
        return MUSICDATA_ERR_PARAM;
    *data = nullptr;
    *size = 0;
    if (m_pPlugin == nullptr)
        return MUSICDATA_ERR_SEQUENCE;
    // m_nFrameEnd is one past the last frame. Both positions start at 0, so reading before
    // SetRange ends here.
    if (m_nFramePos >= m_nFrameEnd)
        return MUSICDATA_END_OF_DATA;
    const uint32_t unit = SampleUnit();
    // The span is the largest multiple of the unit within kFramesPerRead: a unit of 4096 gives
    // 8192 frames. The minimum of 1 keeps last from falling below m_nFramePos.
    const uint64_t span = std::max<uint64_t>(uint64_t{unit} * (kFramesPerRead / unit), 1);
    // The plug-in's range includes its last frame. At position 8192 with a span of 8192 and an end
    // of 10000, last is min(16383, 9999) = 9999.
    const uint64_t last = std::min<uint64_t>(m_nFramePos + span - 1, uint64_t{m_nFrameEnd} - 1);
    m_pPlugin->SetReadRange(static_cast<int32_t>(m_nFramePos), static_cast<int32_t>(last));

    void* block = nullptr;
    int32_t bytes = 0;
    const int32_t status = m_pPlugin->ReadData(&block, &bytes);
    // A plug-in's read failure is told as the source's own: a file that
    // cannot be read on, or memory that ran out.
    if (status == PPI_ERR_FILE)
        return MUSICDATA_ERR_READ;
    if (status == PPI_ERR_MEMORY)
        return MUSICDATA_ERR_MEMORY;
    if (status != PPI_OK)
        return status;
    // The plug-in's block is copied out and given back on every way out.
    const platform::ScopeExit freeData([this]() noexcept { m_pPlugin->FreeData(); });
    const uint32_t blockAlign = m_info.wfx.nBlockAlign;
    if (block == nullptr || bytes <= 0 || blockAlign == 0) {
        // Nothing delivered: the stream has no more data.
        m_nFramePos = m_nFrameEnd;
        // With the cursor at the end, later calls stop at the range check and do not ask the
        // plug-in again.
        return MUSICDATA_END_OF_DATA;
    }
    // Whole frames only; never past the end of the stream.
    uint64_t frames = static_cast<uint32_t>(bytes) / blockAlign;
    // 4099 bytes of 4-byte frames count as 1024 frames and the odd 3 bytes are dropped; with 1000
    // frames left in the stream, 1000 are taken.
    frames = std::min<uint64_t>(frames, m_nFrameEnd - m_nFramePos);
    const auto copyBytes = static_cast<uint32_t>(frames * blockAlign);
    if (copyBytes == 0) {
        m_nFramePos = m_nFrameEnd;
        return MUSICDATA_END_OF_DATA;
    }
    // If this allocation fails, the cursor has not moved yet and the next Read asks for the same
    // frames.
    platform::PageBlock copy = AllocBlockToFill(copyBytes);
    if (!copy)
        return MUSICDATA_ERR_MEMORY;
    std::memcpy(copy.get(), block, copyBytes);
    m_nFramePos += static_cast<uint32_t>(frames);
    *data = copy.release();
    *size = copyBytes;
    return MUSICDATA_OK;
}

int32_t CMusicDataPlugin::ReadAll(uint8_t** data, uint32_t* size)
{
    if (data == nullptr || size == nullptr)
        return MUSICDATA_ERR_PARAM;
    *data = nullptr;
    *size = 0;
    // Gather the rest of the range block by block into one allocation.
    std::vector<uint8_t> all;
    for (;;) {
        uint8_t* raw = nullptr;
        uint32_t bytes = 0;
        const int32_t status = Read(&raw, &bytes);
        // The end of data is the normal way out of the loop; any other status discards what was
        // gathered.
        if (status == MUSICDATA_END_OF_DATA)
            break;
        if (status != MUSICDATA_OK)
            return status;
        // Takes ownership of the block from Read, so it is freed in each round and also when the
        // vector cannot grow.
        const platform::PageBlock block(raw);
        try {
            all.insert(all.end(), block.get(), block.get() + bytes);
        } catch (const std::bad_alloc&) {
            return MUSICDATA_ERR_MEMORY;
        }
    }
    // An exhausted range is reported as the end of data, not as an empty block.
    if (all.empty())
        return MUSICDATA_END_OF_DATA;
    // The size goes out in 32 bits, so a larger total is refused rather than cut.
    if (all.size() > std::numeric_limits<uint32_t>::max())
        return MUSICDATA_ERR_TOO_LARGE;
    platform::PageBlock whole = AllocBlock(static_cast<uint32_t>(all.size()));
    if (!whole)
        return MUSICDATA_ERR_MEMORY;
    std::memcpy(whole.get(), all.data(), all.size());
    *data = whole.release();
    *size = static_cast<uint32_t>(all.size());
    return MUSICDATA_OK;
}

int32_t CMusicDataPlugin::IsDSD(int32_t* dsd)
{
    if (m_pPlugin == nullptr)
        return MUSICDATA_ERR_SEQUENCE;
    return m_pPlugin->IsDSD(dsd);
}

int32_t CMusicDataPlugin::SetDecodeMode(int32_t mode)
{
    if (m_pPlugin == nullptr)
        return MUSICDATA_ERR_SEQUENCE;
    // Reaches the plug-in only. m_decodeMode stays as it was, so a later Init sets its own choice
    // again.
    return m_pPlugin->SetDecodeMode(mode);
}

int32_t CMusicDataPlugin::IsStreamable(int32_t* streamable)
{
    if (m_pPlugin == nullptr)
        return MUSICDATA_ERR_SEQUENCE;
    // A source is streamable when its plug-in makes a separate object for each file.
    return m_pPlugin->IsMultiInstance(streamable);
}
