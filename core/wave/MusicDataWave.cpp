#include "core/wave/MusicDataWave.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include "core/source/TagTextConvert.h"
#include "core/wave/InfoText.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/tags/Id3v2Reader.h"
#include "platform/text/TextConvert.h"

using wave::FourCC;
using wave::RiffChunk;

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatALaw = 6;
constexpr uint16_t kFormatMuLaw = 7;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// A-law and µ-law samples are one byte each and play as 16-bit linear PCM.
constexpr uint16_t kCompandedBits = 8;
constexpr uint16_t kExpandedBits = 16;
constexpr uint32_t kExpansion = kExpandedBits / kCompandedBits;  // output bytes per input byte

// The extensible record: the 18 bytes of WAVEFORMATEX, then valid bits (2),
// channel mask (4) and the sub-format GUID (16).
constexpr size_t kExtensibleFormatBytes = 40;
constexpr uint16_t kExtensibleExtraBytes = 22;
constexpr size_t kSubFormatOffset = 24;
// Bytes 4..15 of every sub-format GUID that stands for a plain format tag
// (the tag is the GUID's first 32-bit field).
constexpr std::array<uint8_t, 12> kSubFormatBase = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                    0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The smallest format chunk with every field the stream needs (the plain PCM
// record without its extra-size field).
constexpr uint32_t kMinFormatBytes = 16;

// Files this size or larger are refused: sizes and offsets of the track
// record are 32-bit.
constexpr uint64_t kTooLarge = 0xFFFFFFFFull;

constexpr uint32_t kPositionsPerSecond = 75;
constexpr size_t kInfoTextMax = 512;
// A title or artist longer than this is cut; nothing real comes near it.
constexpr uint32_t kId3TextMax = 64 * 1024;

// G.711 A-law: the code's even bits are inverted; then sign (set for
// positive), a 3-bit segment and a 4-bit step. Segment 0 is linear with a
// step of 2 (in 13-bit units), each segment after it doubles the step. The
// result is in 16-bit units (the 13-bit value x 8), at the middle of the step.
int16_t ExpandALaw(uint8_t code)
{
    const uint8_t a = code ^ 0x55;
    const int segment = (a >> 4) & 0x07;
    int magnitude = ((a & 0x0F) << 4) + 8;
    if (segment > 0)
        magnitude = (magnitude + 0x100) << (segment - 1);
    return static_cast<int16_t>((a & 0x80) != 0 ? magnitude : -magnitude);
}

// G.711 µ-law: the code is inverted; then sign (set for negative), a 3-bit
// exponent and a 4-bit mantissa, with the bias of 33 (in 14-bit units) taken
// off again. The result is in 16-bit units (the 14-bit value x 4).
int16_t ExpandMuLaw(uint8_t code)
{
    const uint8_t u = static_cast<uint8_t>(~code);
    constexpr int kBias = 0x84;  // 33 x 4
    const int exponent = (u >> 4) & 0x07;
    const int magnitude = ((((u & 0x0F) << 3) + kBias) << exponent) - kBias;
    return static_cast<int16_t>((u & 0x80) != 0 ? -magnitude : magnitude);
}

using ExpansionTable = std::array<int16_t, 256>;

template <int16_t (*Expand)(uint8_t)>
const ExpansionTable& TableOf()
{
    static const ExpansionTable table = [] {
        ExpansionTable t{};
        for (size_t code = 0; code < t.size(); ++code)
            t[code] = Expand(static_cast<uint8_t>(code));
        return t;
    }();
    return table;
}

// Expands count companded bytes that lie at block + count into 16-bit
// little-endian samples from block on. Front to back, sample i overwrites
// bytes 2i and 2i + 1, never a code after code i, which lies at count + i.
void ExpandInPlace(uint8_t* block, size_t count, const ExpansionTable& table)
{
    const uint8_t* codes = block + count;
    for (size_t i = 0; i < count; ++i)
        platform::StoreLE16(block + 2 * i, static_cast<uint16_t>(table[codes[i]]));
}

const MusicDataTypeInfo kTypeInfo{u"WAVE File", u"wav"};

}  // namespace

CMusicDataWave::CMusicDataWave()
{
    m_info.nSourceType = SOURCE_WAVE;
    m_info.strFormatName = u"WAVE";
}

CMusicDataWave::~CMusicDataWave() = default;

const MusicDataTypeInfo* CMusicDataWave::GetTypeInfo()
{
    return &kTypeInfo;
}

int32_t CMusicDataWave::Refuse(int32_t status)
{
    m_file.Close();
    return status;
}

int32_t CMusicDataWave::Init(const std::u16string& path)
{
    // A second Init starts from nothing: no tag or format of the file before
    // may linger.
    m_file.Close();
    m_info = TrackInfo{};
    m_info.nSourceType = SOURCE_WAVE;
    m_info.strFormatName = u"WAVE";
    m_info.strPath = path;
    m_ckData = RiffChunk{};
    m_nDataSize = 0;
    m_nDataOffset = 0;
    m_nFilePos = 0;
    m_nRangeStart = m_nRangeEnd = 0;
    m_nPos = 0;
    m_fileFormat = WAVEFORMATEX{};
    m_expansion = nullptr;

    if (path.find(u'\0') != std::u16string::npos || !m_file.Open(platform::Utf16ToUtf8(path)))
        return MUSICDATA_ERR_OPEN;
    if (m_file.FileSize() >= kTooLarge)
        return Refuse(MUSICDATA_ERR_TOO_LARGE);

    RiffChunk riff;
    if (!m_file.DescendRiff(riff) || riff.formType != FourCC("WAVE"))
        return Refuse(MUSICDATA_ERR_BROKEN);

    ReadId3Chunk(riff);
    ReadInfoList(riff);

    RiffChunk fmt;
    if (!m_file.FindChunk(riff, FourCC("fmt "), fmt))
        return Refuse(MUSICDATA_ERR_BROKEN);
    WAVEFORMATEX wfx{};
    if (const int32_t status = ReadFormat(fmt, wfx); status != MUSICDATA_OK)
        return Refuse(status);

    // The data follows the format; a data chunk before it does not count.
    RiffChunk data = fmt;
    do {
        if (!m_file.NextChunk(riff, data, data))
            return Refuse(MUSICDATA_ERR_BROKEN);
    } while (data.id != FourCC("data"));

    // What the file really holds of the data, in whole sample frames: a size
    // that runs past the file (or the RIFF chunk) is cut to it.
    const uint64_t present = data.Available() - data.Available() % wfx.nBlockAlign;
    // A-law and µ-law play as 16-bit PCM: every byte of the file becomes two.
    WAVEFORMATEX output = wfx;
    if (wfx.wFormatTag == kFormatALaw || wfx.wFormatTag == kFormatMuLaw) {
        if (present * kExpansion >= kTooLarge)
            return Refuse(MUSICDATA_ERR_TOO_LARGE);
        output.wFormatTag = kFormatPcm;
        output.wBitsPerSample = kExpandedBits;
        output.nBlockAlign = static_cast<uint16_t>(wfx.nBlockAlign * kExpansion);
        output.nAvgBytesPerSec = wfx.nAvgBytesPerSec * kExpansion;
        output.cbSize = 0;
        m_expansion = wfx.wFormatTag == kFormatALaw ? &TableOf<ExpandALaw>() : &TableOf<ExpandMuLaw>();
    }
    const uint64_t seconds = present / wfx.nAvgBytesPerSec;
    const uint64_t length =
        std::min<uint64_t>(seconds * kPositionsPerSecond + 1, std::numeric_limits<int32_t>::max());

    m_ckData = data;
    m_nDataSize = static_cast<uint32_t>(present);
    m_nDataOffset = data.dataOffset;
    m_nFilePos = m_nDataOffset;
    m_fileFormat = wfx;
    m_info.wfx = output;
    m_info.nDataSize = static_cast<uint32_t>(present * OutputBytesPerInputByte());
    m_info.nLength = static_cast<uint32_t>(length);
    m_info.nStart = 0;
    m_info.nEnd = static_cast<int32_t>(length);
    m_nRangeStart = 0;
    m_nRangeEnd = static_cast<uint32_t>(length);
    m_nPos = 0;
    return MUSICDATA_OK;
}

int32_t CMusicDataWave::ReadFormat(const RiffChunk& fmt, WAVEFORMATEX& wfx) const
{
    if (fmt.size < kMinFormatBytes)
        return MUSICDATA_ERR_BROKEN;
    // Only what the chunk holds is read; the fields it lacks stay 0.
    uint8_t raw[kExtensibleFormatBytes] = {};
    const size_t want = std::min<size_t>(fmt.size, sizeof raw);
    if (m_file.Read(fmt, 0, raw, want) != static_cast<int64_t>(want))
        return MUSICDATA_ERR_BROKEN;

    wfx.wFormatTag = platform::LoadLE16(raw);
    wfx.nChannels = platform::LoadLE16(raw + 2);
    wfx.nSamplesPerSec = platform::LoadLE32(raw + 4);
    wfx.nAvgBytesPerSec = platform::LoadLE32(raw + 8);
    wfx.nBlockAlign = platform::LoadLE16(raw + 12);
    wfx.wBitsPerSample = platform::LoadLE16(raw + 14);
    wfx.cbSize = platform::LoadLE16(raw + 16);

    // Lengths divide by these and blocks are one second of whole frames.
    if (wfx.nSamplesPerSec == 0 || wfx.nBlockAlign == 0 || wfx.nAvgBytesPerSec == 0 ||
        static_cast<uint64_t>(wfx.nSamplesPerSec) * wfx.nBlockAlign != wfx.nAvgBytesPerSec)
        return MUSICDATA_ERR_BROKEN;

    if (wfx.wFormatTag == kFormatExtensible) {
        // The sub-format decides what the samples are; without it they can't
        // be played safely.
        if (want < kExtensibleFormatBytes || wfx.cbSize < kExtensibleExtraBytes)
            return MUSICDATA_ERR_BROKEN;
        const uint8_t* guid = raw + kSubFormatOffset;
        const uint32_t code = platform::LoadLE32(guid);
        if (code <= 0xFFFF && std::equal(kSubFormatBase.begin(), kSubFormatBase.end(), guid + 4)) {
            // A plain format in the extensible record: report it as the plain
            // record it amounts to. The samples keep their container size.
            wfx.wFormatTag = static_cast<uint16_t>(code);
            wfx.cbSize = 0;
        }
    }
    switch (wfx.wFormatTag) {
    case kFormatPcm:
        return MUSICDATA_OK;
    case kFormatALaw:
    case kFormatMuLaw:
        // One byte a sample, frames of one byte a channel; the average rate
        // doubled must still fit the record.
        if (wfx.wBitsPerSample != kCompandedBits || wfx.nChannels == 0 || wfx.nBlockAlign != wfx.nChannels ||
            static_cast<uint64_t>(wfx.nAvgBytesPerSec) * kExpansion > std::numeric_limits<uint32_t>::max())
            return MUSICDATA_ERR_BROKEN;
        return MUSICDATA_OK;
    default:
        // Float, ADPCM, GSM, MPEG and any other coding the output would
        // take for integer PCM.
        return MUSICDATA_ERR_BROKEN;
    }
}

void CMusicDataWave::ReadId3Chunk(const RiffChunk& riff)
{
    RiffChunk chunk;
    if (!m_file.FindChunk(riff, FourCC("id3 "), chunk) || !chunk.Complete())
        return;
    uint8_t header[platform::kId3v2HeaderBytes];
    if (m_file.Read(chunk, 0, header, sizeof header) != static_cast<int64_t>(sizeof header))
        return;
    const uint64_t tagSize = platform::Id3v2TagSize(header);
    if (tagSize == 0 || tagSize > chunk.size)
        return;

    platform::Id3v2TitleArtist found;
    try {
        found = platform::ReadId3v2TitleArtist(tagSize, [&](uint64_t offset, std::span<uint8_t> into) {
            return m_file.Read(chunk, offset, into.data(), into.size()) == static_cast<int64_t>(into.size());
        });
    } catch (const std::bad_alloc&) {
        return;  // no title or artist then; the track still plays
    }
    const auto converted = [](const platform::Id3v2Text& text) {
        return ConvertTagText(text.bytes.data(), std::min<size_t>(text.bytes.size(), kId3TextMax), text.encoding);
    };
    if (found.title)
        m_info.strTitle = converted(*found.title);
    if (found.artist)
        m_info.strArtist = converted(*found.artist);
}

void CMusicDataWave::ReadInfoList(const RiffChunk& riff)
{
    RiffChunk list;
    if (!m_file.FindList(riff, FourCC("INFO"), list))
        return;
    if (m_info.strArtist.empty())
        ReadInfoText(list, FourCC("IART"), m_info.strArtist);
    if (m_info.strTitle.empty())
        ReadInfoText(list, FourCC("INAM"), m_info.strTitle);
}

void CMusicDataWave::ReadInfoText(const RiffChunk& list, uint32_t id, std::u16string& out) const
{
    RiffChunk chunk;
    if (!m_file.FindChunk(list, id, chunk))
        return;
    uint8_t text[kInfoTextMax];
    const int64_t got = m_file.Read(chunk, 0, text, std::min<size_t>(chunk.size, sizeof text));
    if (got > 0)
        ConvertInfoText(text, static_cast<size_t>(got), out);
}

int32_t CMusicDataWave::GetTrackCount(int32_t* count)
{
    if (count == nullptr)
        return MUSICDATA_ERR_PARAM;
    *count = 1;
    return MUSICDATA_OK;
}

int32_t CMusicDataWave::GetTrackInfo(int32_t index, TrackInfo* out)
{
    if (index != 0 || out == nullptr)
        return MUSICDATA_ERR_PARAM;
    const int32_t failed = out->bFailed;
    *out = m_info;
    out->bFailed = failed;
    return MUSICDATA_OK;
}

uint64_t CMusicDataWave::ByteOffsetOf(uint32_t position) const
{
    // 64-bit and from the exact average rate, so that a position far into
    // the file lands on the same frame as its time, whatever the rate.
    const WAVEFORMATEX& wfx = m_fileFormat;
    if (wfx.nBlockAlign == 0)
        return 0;
    uint64_t offset = static_cast<uint64_t>(position) * wfx.nAvgBytesPerSec / kPositionsPerSecond;
    offset -= offset % wfx.nBlockAlign;
    return std::min<uint64_t>(offset, m_nDataSize);
}

int32_t CMusicDataWave::SetRange(uint32_t start, uint32_t end)
{
    // A range holds its last position: start == end is one 1/75 s, and a
    // reversed range reads the position at its end.
    if (end < start)
        start = end;
    m_nRangeEnd = end;
    m_nRangeStart = start;
    m_nPos = start;
    m_nFilePos = m_nDataOffset + ByteOffsetOf(start);
    return MUSICDATA_OK;
}

// Where the range's data ends in the file: after the whole 1/75 second of
// its last position, so that a cue track ends exactly where the next one
// begins; with the data when the range reaches the file's last position
// (whose length counts whole seconds only).
uint64_t CMusicDataWave::RangeEndOffset() const
{
    const uint64_t dataEnd = m_nDataOffset + m_nDataSize;
    if (m_info.nEnd < 0 || m_nRangeEnd >= static_cast<uint32_t>(m_info.nEnd))
        return dataEnd;
    return std::min<uint64_t>(m_nDataOffset + ByteOffsetOf(m_nRangeEnd + 1), dataEnd);
}

uint32_t CMusicDataWave::OutputBytesPerInputByte() const
{
    return m_expansion != nullptr ? kExpansion : 1;
}

// bytes counts bytes of the file; the block holds what they play as.
int32_t CMusicDataWave::ReadBlock(uint64_t bytes, uint8_t** data, uint32_t* size)
{
    const uint32_t scale = OutputBytesPerInputByte();
    // Only what the read and the expansion write is handed on.
    platform::PageBlock block = AllocBlockToFill(static_cast<uint32_t>(bytes * scale));
    if (!block)
        return MUSICDATA_ERR_MEMORY;
    // Companded bytes are read into the block's second half and expanded
    // over the whole block.
    uint8_t* target = m_expansion != nullptr ? block.get() + bytes : block.get();
    const int64_t got = m_file.Read(m_ckData, m_nFilePos - m_nDataOffset, target, static_cast<size_t>(bytes));
    if (got <= 0)
        return got < 0 ? MUSICDATA_ERR_READ : MUSICDATA_END_OF_DATA;
    if (m_expansion != nullptr) {
        // A short read leaves its bytes where they landed: move them up to
        // just below the expansion's end.
        const size_t count = static_cast<size_t>(got);
        if (count < bytes)
            std::memmove(block.get() + count, target, count);
        ExpandInPlace(block.get(), count, *m_expansion);
    }
    *data = block.release();
    *size = static_cast<uint32_t>(static_cast<uint64_t>(got) * scale);
    m_nFilePos += static_cast<uint64_t>(got);
    m_nPos += static_cast<uint64_t>(got) * kPositionsPerSecond / m_fileFormat.nAvgBytesPerSec;
    return MUSICDATA_OK;
}

int32_t CMusicDataWave::Read(uint8_t** data, uint32_t* size)
{
    if (data == nullptr || size == nullptr)
        return MUSICDATA_ERR_PARAM;
    *data = nullptr;
    *size = 0;
    if (!m_file.IsOpen())
        return MUSICDATA_ERR_SEQUENCE;
    const uint64_t end = RangeEndOffset();
    if (m_nFilePos >= end)
        return MUSICDATA_END_OF_DATA;
    return ReadBlock(std::min<uint64_t>(m_fileFormat.nAvgBytesPerSec, end - m_nFilePos), data, size);
}

int32_t CMusicDataWave::ReadAll(uint8_t** data, uint32_t* size)
{
    if (data == nullptr || size == nullptr)
        return MUSICDATA_ERR_PARAM;
    *data = nullptr;
    *size = 0;
    if (!m_file.IsOpen())
        return MUSICDATA_ERR_SEQUENCE;
    const uint64_t end = RangeEndOffset();
    if (m_nFilePos >= end)
        return MUSICDATA_END_OF_DATA;
    return ReadBlock(end - m_nFilePos, data, size);
}
