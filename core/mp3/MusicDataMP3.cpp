#include "core/mp3/MusicDataMP3.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>

#include "core/globals/CoreSettings.h"
#include "core/mp3/FileMapping.h"
#include "core/mp3/Mp3Formats.h"
#include "core/mp3/Mp3Tags.h"
#include "core/mp3/SilenceTrim.h"
#include "core/mp3/XingHeader.h"
#include "platform/file/RegularFile.h"
#include "platform/text/TextConvert.h"

namespace {

constexpr uint32_t kPositionsPerSecond = 75;
constexpr uint64_t kMaxLength = std::numeric_limits<int32_t>::max();
// Sizes in the track record are 32-bit: files this size or larger are refused.
constexpr uint64_t kMaxDataSize = std::numeric_limits<uint32_t>::max();

const MusicDataTypeInfo kTypeInfo{u"MP3 File", u"mp3"};

// The pre-roll before a seek point: at least this many frames and bytes,
// enough for the 511 bytes a Layer III bit reservoir may reach back plus the
// frame whose overlap the first frame needs, at any bit rate. It starts a
// whole number of kPreRollAlign frames from the start of the data: the
// decoder's synthesis filter works through a ring of 16 vectors, 36 (MPEG-1)
// or 18 (MPEG-2 and 2.5) a frame and channel, so that it stands where a
// straight decode from the start would and rounds every sample the same.
constexpr uint64_t kPreRollFrames = 4;
constexpr uint64_t kPreRollBytes = 1024;
constexpr uint64_t kPreRollAlign = 8;
// Frames the walk remembers: the most a pre-roll can take (frames are at
// least 21 bytes long).
constexpr size_t kWalkHistory = 64;
static_assert(kWalkHistory >= kPreRollBytes / mp3::kMinFrameLength + 1 + kPreRollAlign);

struct WalkedFrame {
    uint64_t offset;
    uint32_t samples;
};

// The frame at pos as CheckFrameHeader finds it in the whole data, looked
// at through the window: the byte before pos is part of the look.
std::optional<mp3::FoundFrame> FrameAt(mp3::StretchWindow& window, uint64_t pos)
{
    const uint64_t from = pos == 0 ? 0 : pos - 1;
    auto frame = mp3::CheckFrameHeader(window.At(from, 5), pos - from);
    if (frame)
        frame->offset += from;
    return frame;
}

}  // namespace

CMusicDataMP3::CMusicDataMP3()
{
    m_info.nSourceType = SOURCE_MP3;
    m_info.strFormatName = u"MP3";
}

CMusicDataMP3::~CMusicDataMP3() = default;

const MusicDataTypeInfo* CMusicDataMP3::GetTypeInfo()
{
    return &kTypeInfo;
}

void CMusicDataMP3::Reset()
{
    // A second Init (the cue-sheet probe) starts from nothing: no tag,
    // format or data of the file before may linger.
    m_stream.Close();
    m_data = mp3::FileStretch{};
    m_nSrcPos = 0;
    m_info = TrackInfo{};
    m_info.nSourceType = SOURCE_MP3;
    m_info.strFormatName = u"MP3";
    m_wfxPcm = WAVEFORMATEX{};
    m_wfxMp3 = MPEGLAYER3WAVEFORMAT{};
    m_nXingFrames = 0;
    m_nSamplesPerFrame = 0;
    m_nRangeDone = 0;
    m_nRangeBytes = 0;
}

int32_t CMusicDataMP3::Init(const std::u16string& path)
{
    Reset();
    if (const int32_t status = ReadMp3File(path); status != MUSICDATA_OK)
        return status;
    m_wfxPcm = mp3::SuggestPcmFormat(m_wfxMp3);
    m_info.wfx = m_wfxPcm;
    m_info.strPath = path;
    Describe();
    return MUSICDATA_OK;
}

int32_t CMusicDataMP3::ReadMp3File(const std::u16string& path)
{
    if (path.empty() || path.find(u'\0') != std::u16string::npos)
        return MUSICDATA_ERR_OPEN;
    platform::RegularFile file;
    if (!file.Open(platform::Utf16ToUtf8(path)))
        return MUSICDATA_ERR_OPEN;
    if (file.Size() >= kMaxDataSize)
        return MUSICDATA_ERR_TOO_LARGE;
    // The tags and the first frame are looked at through a mapping, which
    // reads in only the pages looked at: the head, an ID3v2 tag, and the
    // last 128 bytes. A file that is no MP3 is refused without the rest of
    // it being read. The mapping goes when Init returns; the data is read
    // with pread from then on.
    mp3::FileMapping mapping;
    if (!mapping.Map(file.Fd(), file.Size()))
        return errno == ENOMEM ? MUSICDATA_ERR_MEMORY : MUSICDATA_ERR_READ;
    const std::span<const uint8_t> all = mapping.Bytes();

    const mp3::Mp3Tags tags = mp3::ReadMp3Tags(all);
    if (tags.title)
        m_info.strTitle = *tags.title;
    if (tags.artist)
        m_info.strArtist = *tags.artist;
    if (tags.tagSize > all.size())
        return MUSICDATA_ERR_BROKEN;

    // The MPEG data: after an ID3v2 tag, before an ID3v1 tag. A file with
    // both loses both.
    uint64_t offset = 0;
    uint64_t size = all.size() - tags.tagSize;
    if (tags.atStart) {
        offset = tags.tagSize;
        size -= mp3::Id3v1TagSize(all.subspan(static_cast<size_t>(offset)));
    }
    std::span<const uint8_t> data = all.subspan(static_cast<size_t>(offset), static_cast<size_t>(size));

    // The first frame must start the data, and its bit rate must be known:
    // the format and the length are measured by it.
    const auto first = data.size() >= 4 ? mp3::ParseFrameHeader(data.data()) : std::nullopt;
    if (!first || !first->HasBitrate())
        return MUSICDATA_ERR_BROKEN;
    m_nSamplesPerFrame = first->SamplesPerFrame();
    m_wfxMp3 = mp3::MakeMpegLayer3Format(*first);

    if (const auto xing = mp3::ParseXingHeader(data)) {
        m_nXingFrames = xing->frames.value_or(0);
        // A byte count can only shorten the data, never reach past it.
        if (xing->bytes)
            size = std::min<uint64_t>(*xing->bytes, size);
    }

    m_data = mp3::FileStretch(std::move(file), offset, size);
    return MUSICDATA_OK;
}

void CMusicDataMP3::Describe()
{
    // Copies of the packed fields: no reference may bind to them.
    const uint64_t rate = m_wfxMp3.wfx.nSamplesPerSec;
    const uint64_t mpegAvg = m_wfxMp3.wfx.nAvgBytesPerSec;
    const uint64_t mpegBytesPerSecond = std::max<uint64_t>(mpegAvg, 1);
    const uint64_t pcmBytesPerSecond = m_wfxPcm.nAvgBytesPerSec;

    // The duration is a fraction num / den seconds: samples over the rate
    // with a Xing frame count, else the constant-bit-rate estimate. The
    // figures below are its exact products, truncated.
    uint64_t num = m_data.Size();
    uint64_t den = mpegBytesPerSecond;
    if (m_nXingFrames != 0 && rate != 0) {
        num = static_cast<uint64_t>(m_nXingFrames) * m_nSamplesPerFrame;
        den = rate;
    }
    const uint64_t length = std::min(num * kPositionsPerSecond / den, kMaxLength);
    m_info.nDataSize = static_cast<uint32_t>(std::min(num * pcmBytesPerSecond / den, kMaxDataSize));
    m_info.nLength = static_cast<uint32_t>(length);
    m_info.nEnd = static_cast<int32_t>(length);
    m_info.nStart = 0;
    m_nSrcPos = 0;
}

int32_t CMusicDataMP3::GetTrackCount(int32_t* count)
{
    if (count == nullptr)
        return MUSICDATA_ERR_PARAM;
    *count = 1;
    return MUSICDATA_OK;
}

int32_t CMusicDataMP3::GetTrackInfo(int32_t index, TrackInfo* out)
{
    if (index != 0 || out == nullptr)
        return MUSICDATA_ERR_PARAM;
    CopyTrackDescription(m_info, *out);
    return MUSICDATA_OK;
}

int32_t CMusicDataMP3::SetRange(uint32_t start, uint32_t end)
{
    if (!m_data.IsOpen())
        return MUSICDATA_ERR_OPEN;  // nothing to decode
    // A range holds its last position: start == end is one 1/75 s, and a
    // reversed range reads the position at its end.
    if (end < start)
        start = end;
    // The range ends after the whole 1/75 s of its last position, so that
    // cue tracks meet without a sample twice or missing; one that reaches
    // the file's last position runs to the end of the stream.
    const uint64_t rate = m_wfxPcm.nSamplesPerSec;
    const uint64_t firstSample = uint64_t{start} * rate / kPositionsPerSecond;
    if (m_info.nEnd < 0 || end >= static_cast<uint32_t>(m_info.nEnd))
        m_nRangeBytes = UINT64_MAX;
    else
        m_nRangeBytes = ((uint64_t{end} + 1) * rate / kPositionsPerSecond - firstSample) * m_wfxPcm.nBlockAlign;
    m_nRangeDone = 0;
    return OpenStreamAt(start);
}

int32_t CMusicDataMP3::OpenStreamAt(uint32_t start)
{
    m_stream.Close();
    m_nSrcPos = 0;
    const uint64_t size = m_data.Size();
    mp3::StretchWindow window(m_data);

    // Whole frames before the start, by the first frame's rate and size.
    const uint64_t skip = static_cast<uint64_t>(start) * m_wfxMp3.wfx.nSamplesPerSec /
                          (static_cast<uint64_t>(kPositionsPerSecond) * m_nSamplesPerFrame);
    // The frames walked last, for the pre-roll.
    std::array<WalkedFrame, kWalkHistory> walked{};
    uint64_t walkedCount = 0;
    uint64_t pos = 0;
    uint64_t skipped = 0;
    for (uint64_t k = 0; k < skip; ++k, ++skipped) {
        if (pos > size)
            return MUSICDATA_ERR_OPEN;
        if (size - pos < 4)
            break;
        const auto frame = FrameAt(window, pos);
        if (!frame)
            break;
        walked[walkedCount++ % kWalkHistory] = {frame->offset, frame->header.SamplesPerFrame()};
        pos = frame->offset + frame->header.FrameLength();
    }
    // The skip ran through a frame cut off by the end of the data.
    if (pos > size)
        return MUSICDATA_ERR_OPEN;

    // A decoder opened at a frame lacks the bytes of the frames before it
    // that the frame's bit reservoir points into, and the overlap of the
    // frame before: its first frames would come out silent or wrong. It
    // starts a few frames early instead (frame walkedCount - n), and their
    // PCM is dropped.
    uint64_t from = pos;
    uint64_t discard = 0;
    for (uint64_t n = 1; n <= std::min<uint64_t>(walkedCount, kWalkHistory); ++n) {
        const WalkedFrame& f = walked[(walkedCount - n) % kWalkHistory];
        from = f.offset;
        discard += static_cast<uint64_t>(f.samples) * m_wfxPcm.nBlockAlign;
        if (n >= kPreRollFrames && pos - from >= kPreRollBytes && (walkedCount - n) % kPreRollAlign == 0)
            break;
    }
    // The samples of the start's own frame before the start's time go too.
    if (skipped == skip) {
        const uint64_t startSample = uint64_t{start} * m_wfxPcm.nSamplesPerSec / kPositionsPerSecond;
        const uint64_t frameSample = skip * m_nSamplesPerFrame;
        if (startSample > frameSample && startSample - frameSample < m_nSamplesPerFrame)
            discard += (startSample - frameSample) * m_wfxPcm.nBlockAlign;
    }
    if (!m_stream.Open(m_data, from, m_wfxPcm.nSamplesPerSec, m_wfxPcm.nChannels, discard))
        return MUSICDATA_ERR_OPEN;
    m_nSrcPos = from;
    return MUSICDATA_OK;
}

int32_t CMusicDataMP3::NextBlock(bool wholeTrims, uint8_t** data, uint32_t* size)
{
    if (data == nullptr || size == nullptr)
        return MUSICDATA_ERR_PARAM;
    *data = nullptr;
    *size = 0;
    if (!m_data.IsOpen())
        return MUSICDATA_ERR_SEQUENCE;
    const bool firstOfRange = m_nRangeDone == 0;
    if (m_nRangeDone >= m_nRangeBytes || !m_stream.IsOpen())
        return MUSICDATA_END_OF_DATA;

    // One second at most, and never past the range's end.
    const auto capacity =
        static_cast<uint32_t>(std::min<uint64_t>(m_wfxPcm.nAvgBytesPerSec, m_nRangeBytes - m_nRangeDone));
    platform::PageBlock block = AllocBlock(capacity);
    if (!block)
        return MUSICDATA_ERR_MEMORY;
    bool more = false;
    const size_t produced = m_stream.Convert({block.get(), capacity}, more);
    m_nSrcPos = m_stream.SourcePosition();
    m_nRangeDone += produced;
    if (produced == 0)
        return MUSICDATA_END_OF_DATA;

    size_t begin = 0;
    size_t end = produced;
    if (g_bMp3Gapless.load() != 0) {
        if (wholeTrims) {
            end -= mp3::TrailingSilenceBytes(block.get(), end);
            begin = mp3::LeadingSilenceBytes(block.get(), end);
        } else {
            if (firstOfRange)
                begin = mp3::LeadingSilenceBytes(block.get(), end);
            if (!more)
                end -= mp3::TrailingSilenceBytes(block.get() + begin, end - begin);
        }
    }
    if (begin != 0) {
        // Blocks start on a page: what is left moves to a block of its own.
        platform::PageBlock copy = AllocBlock(static_cast<uint32_t>(end - begin));
        if (!copy)
            return MUSICDATA_ERR_MEMORY;
        std::memcpy(copy.get(), block.get() + begin, end - begin);
        block = std::move(copy);
    }
    *data = block.release();
    *size = static_cast<uint32_t>(end - begin);
    return MUSICDATA_OK;
}

int32_t CMusicDataMP3::Read(uint8_t** data, uint32_t* size)
{
    return NextBlock(false, data, size);
}

int32_t CMusicDataMP3::ReadAll(uint8_t** data, uint32_t* size)
{
    return NextBlock(true, data, size);
}
