#include "plugins/flac/OurDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/bytes/ByteOrder.h"
#include "platform/file/RegularFile.h"
#include "plugins/flac/Tambel.h"

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr uint32_t kMaxChannels = 6;
// Frames decoded at the open to learn whether the stream's frame numbers
// agree with STREAMINFO: the first has number 0 whatever the block size, the
// second shows the step. The first frame met again counts as neither.
constexpr int kCheckedFrames = 2;

// The comment's field name matches (ASCII letters in any case) and is
// followed by '='.
bool IsField(std::string_view entry, std::string_view name)
{
    if (entry.size() <= name.size() || entry[name.size()] != '=')
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = entry[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i])
            return false;
    }
    return true;
}

bool SameStreamInfo(const ::FLAC__StreamMetadata_StreamInfo& a, const ::FLAC__StreamMetadata_StreamInfo& b)
{
    return a.min_blocksize == b.min_blocksize && a.max_blocksize == b.max_blocksize &&
           a.min_framesize == b.min_framesize && a.max_framesize == b.max_framesize &&
           a.sample_rate == b.sample_rate && a.channels == b.channels &&
           a.bits_per_sample == b.bits_per_sample && a.total_samples == b.total_samples &&
           std::memcmp(a.md5sum, b.md5sum, sizeof a.md5sum) == 0;
}

// Packs count samples of every channel, from sample offset of the frame on,
// as interleaved little-endian words of Bytes bytes each.
template <int Bytes>
void PackAny(uint8_t* out, const FLAC__int32* const buffer[], uint32_t channels, uint32_t offset, uint32_t count)
{
    for (uint32_t i = offset; i < offset + count; ++i) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const auto value = static_cast<uint32_t>(buffer[ch][i]);
            if constexpr (Bytes == 1) {
                *out++ = static_cast<uint8_t>(value + 128u);  // unsigned, 128 is zero
            } else {
                platform::Store<std::endian::little, Bytes>(out, static_cast<platform::UintOfWidth<Bytes>>(value));
                out += Bytes;
            }
        }
    }
}

// Stereo, the common case: both channels in one loop the compiler vectorises.
template <int Bytes>
void PackStereo(uint8_t* __restrict out, const FLAC__int32* __restrict left, const FLAC__int32* __restrict right,
                uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const auto l = static_cast<uint32_t>(left[i]);
        const auto r = static_cast<uint32_t>(right[i]);
        if constexpr (Bytes == 1) {
            out[2 * i] = static_cast<uint8_t>(l + 128u);
            out[2 * i + 1] = static_cast<uint8_t>(r + 128u);
        } else {
            using Word = platform::UintOfWidth<Bytes>;
            platform::Store<std::endian::little, Bytes>(out + 2 * Bytes * i, static_cast<Word>(l));
            platform::Store<std::endian::little, Bytes>(out + 2 * Bytes * i + Bytes, static_cast<Word>(r));
        }
    }
}

template <int Bytes>
void Pack(uint8_t* out, const FLAC__int32* const buffer[], uint32_t channels, uint32_t offset, uint32_t count)
{
    if (channels == 2)
        PackStereo<Bytes>(out, buffer[0] + offset, buffer[1] + offset, count);
    else
        PackAny<Bytes>(out, buffer, channels, offset, count);
}

}  // namespace

OurDecoder::OurDecoder(CTambel& owner) : m_pOwner(&owner) {}

int32_t OurDecoder::Open(const std::string& utf8Path)
{
    if (!is_valid())
        return PPI_ERR_MEMORY;
    set_metadata_respond(FLAC__METADATA_TYPE_VORBIS_COMMENT);  // STREAMINFO always comes
    const int32_t opened = OpenPath(utf8Path);
    if (opened != PPI_OK)
        return opened;
    if (!process_until_end_of_metadata())
        return m_nFault != PPI_OK ? m_nFault : StateFault();
    if (m_nFault != PPI_OK)
        return m_nFault;
    if (!m_bStreamInfo || !IsPlayable(m_nSampleRate, m_nChannels, m_nBitsPerSample, m_info.max_blocksize))
        return PPI_ERR_FILE;
    m_nLargestBlock = m_info.max_blocksize;

    // A STREAMINFO may leave the length unknown (0), as a streaming encoder
    // writes it: the frames tell it then. A stream with no frame at all has
    // nothing to play.
    m_ullTotalSamples = m_info.total_samples;
    if (m_ullTotalSamples == 0) {
        uint64_t counted = 0;
        if (!CountFrameSamples(counted) || counted == 0)
            return PPI_ERR_FILE;
        m_ullTotalSamples = counted;
        if (const int32_t status = Rewind(); status != PPI_OK)
            return status;
    }
    m_bInFrames = true;
    // A first frame that cannot be played is not refused here: the first
    // block meets it again and reports it.
    m_bCheckingNumbers = true;
    const int32_t checked = CheckFirstFrames();
    m_bCheckingNumbers = false;
    if (checked == PPI_ERR_MEMORY)
        return PPI_ERR_MEMORY;
    return Rewind();
}

int32_t OurDecoder::OpenPath(const std::string& utf8Path)
{
    // A name that is no regular file (a pipe would hang an ordinary open) is
    // refused like a missing one.
    platform::RegularFile opened;
    if (!opened.Open(utf8Path))
        return PPI_ERR_PARAM;
    FILE* file = ::fdopen(opened.Fd(), "rb");
    if (file == nullptr)
        return PPI_ERR_PARAM;
    opened.Release();  // the stream holds the descriptor now
    if (init(file) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        // The decoder takes the stream as soon as it has checked its own
        // state; once it has, finishing the decoder closes it. Close it here
        // only when the decoder never took it.
        if (static_cast<::FLAC__StreamDecoderState>(get_state()) == FLAC__STREAM_DECODER_UNINITIALIZED)
            std::fclose(file);
        return PPI_ERR_PARAM;
    }
    return PPI_OK;
}

bool OurDecoder::CountFrameSamples(uint64_t& samples)
{
    // Lost sync and bad headers in between are passed over here; decoding
    // meets them again.
    m_bInFrames = false;
    samples = 0;
    for (;;) {
        // A skip returns on a frame read, at the end of the stream or on a
        // failure.
        if (!skip_single_frame())
            return false;
        const auto state = static_cast<::FLAC__StreamDecoderState>(get_state());
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
            return true;
        if (state == FLAC__STREAM_DECODER_ABORTED)
            return false;
        samples += get_blocksize();
    }
}

int32_t OurDecoder::CheckFirstFrames()
{
    m_ullFrom = std::numeric_limits<uint64_t>::max();  // nothing is kept
    for (int i = 0; i < kCheckedFrames && m_ullNext < m_ullTotalSamples;) {
        if (static_cast<::FLAC__StreamDecoderState>(get_state()) == FLAC__STREAM_DECODER_END_OF_STREAM)
            break;
        if (!DecodeFrame()) {
            // A damaged frame leaves the check without a verdict: the step of
            // the numbers is not seen. Where the stated sizes differ, libFLAC
            // may read frame numbers as sample numbers, and its seek is not
            // trusted: a read walks the frames from the start and ends at the
            // damage. Where STREAMINFO fixes one size, libFLAC numbers every
            // frame in it, which is right when an intact frame has that size:
            // the first one, or the next one after the damage. libFLAC goes on
            // past damage within the same call and hands that next frame to
            // the write callback, which refuses it but notes its size: it is
            // the frame right after the damage, also where the stream ends
            // within what libFLAC reads ahead. Where that frame is the
            // stream's short last one, its size bears nothing out and the
            // seek is not trusted: nothing past the damage plays then. The
            // call ends without a frame only at the end of the stream.
            const int32_t fault = m_nFault;
            const uint32_t fixedSize = m_info.min_blocksize == m_info.max_blocksize ? m_info.max_blocksize : 0;
            const bool sizeBorneOut =
                fixedSize != 0 && (i == 1 ? m_ullNext == fixedSize : m_nFirstSizeInCall == fixedSize);
            if (!sizeBorneOut)
                m_bNumbersAgree = false;
            return fault;
        }
        if (!m_bFirstFrameAgain)
            ++i;
    }
    return PPI_OK;
}

bool OurDecoder::DecodeFrame()
{
    const int64_t written = m_nWritten;
    const uint64_t next = m_ullNext;
    m_nFramesInCall = 0;
    m_nFirstSizeInCall = 0;
    m_bNextFrameSuspect = false;
    m_bBytesPassedOver = false;
    m_bFirstFrameAgain = false;
    const bool decoded = process_single();
    if (m_nFramesInCall > 1) {
        // libFLAC answers a jump in the frame numbers with frames of silence
        // for the samples it takes as missing, all handed out before the
        // frame that follows them in the same call: audio that is not in the
        // file. None of it is kept. Among the first frames a jump that no
        // bytes passed over explain shows that the numbers cannot be trusted;
        // once they have agreed, it shows frames missing, and libFLAC's seek
        // still finds the ones after them by their numbers.
        m_nWritten = written;
        m_ullNext = next;
        m_bDetached = true;
        if (m_bCheckingNumbers && !m_bBytesPassedOver)
            m_bNumbersAgree = false;
        if (m_nFault == PPI_OK)
            m_nFault = PPI_ERR_FILE;
        return false;
    }
    // Bytes passed over that no frame followed: the stream ends before its
    // last sample.
    if (m_bBytesPassedOver && m_nFramesInCall == 0 && m_nFault == PPI_OK)
        m_nFault = PPI_ERR_FILE;
    if (!decoded && m_nFault == PPI_OK)
        m_nFault = StateFault();
    return m_nFault == PPI_OK;
}

int32_t OurDecoder::Rewind()
{
    // The same open file from its start: a file saved over the name since
    // the open is not read. Its STREAMINFO must come again, unchanged.
    m_bInFrames = false;
    m_bStreamInfo = false;
    m_nFault = PPI_OK;
    m_ullNext = 0;
    m_bDetached = false;
    if (!reset() || !process_until_end_of_metadata())
        return m_nFault != PPI_OK ? m_nFault : StateFault();
    if (m_nFault != PPI_OK)
        return m_nFault;
    if (!m_bStreamInfo)
        return m_nFault = PPI_ERR_FILE;
    m_bInFrames = true;
    return PPI_OK;
}

bool OurDecoder::Healthy()
{
    if (m_bDetached)
        return false;
    switch (static_cast<::FLAC__StreamDecoderState>(get_state())) {
    case FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC:
    case FLAC__STREAM_DECODER_READ_FRAME:
    case FLAC__STREAM_DECODER_END_OF_STREAM:
        return true;
    default:
        return false;
    }
}

int32_t OurDecoder::StateFault()
{
    return static_cast<::FLAC__StreamDecoderState>(get_state()) == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR
               ? PPI_ERR_MEMORY
               : PPI_ERR_FILE;
}

int32_t OurDecoder::MoveTo(uint64_t first)
{
    m_ullFrom = first;
    if (first == m_ullNext) {
        // Where the last block ended, or where the last failure stopped.
        if (m_nFault != PPI_OK)
            return m_nFault;
        if (Healthy())
            return PPI_OK;
    }
    m_nFault = PPI_OK;
    if (m_bNumbersAgree) {
        // libFLAC hands the frame that holds the sample, from the sample on,
        // to the write callback before it returns.
        if (!Healthy())
            flush();
        m_ullNext = first;
        m_bDetached = false;
        // What libFLAC passes over while it searches is no concern: the frame
        // it hands out holds the sample.
        m_bBytesPassedOver = false;
        if (seek_absolute(first))
            return m_nFault;
        if (m_nFault != PPI_OK)
            return m_nFault;
        // libFLAC could not find it; walking to it may still.
    } else if (first > m_ullNext && Healthy()) {
        return PPI_OK;  // the block walks on from here
    }
    return Rewind();
}

int32_t OurDecoder::ReadBlock(uint64_t first)
{
    m_nWritten = 0;
    m_pBuffer = nullptr;
    m_nCapacity = 0;
    if (first >= m_ullTotalSamples)
        return PPI_ERR_FILE;  // nothing to read at or past the end

    const int64_t planned = PcmBufferBytes(m_nSampleRate, m_nChannels, m_nBitsPerSample, m_nLargestBlock);
    uint8_t* block = nullptr;
    if (planned > kInt32Max || m_pOwner->AllocOutputBuffer(&block, static_cast<int32_t>(planned)) != PPI_OK)
        return PPI_ERR_MEMORY;
    m_pBuffer = block;
    m_nCapacity = planned;

    int32_t status = MoveTo(first);
    // Stop once the room planned for two seconds cannot take another block
    // of the largest size; an oversized frame that made the buffer grow ends
    // the block too.
    while (status == PPI_OK && m_ullNext < m_ullTotalSamples &&
           planned - m_nWritten >= FrameBytes(m_nLargestBlock) &&
           static_cast<::FLAC__StreamDecoderState>(get_state()) != FLAC__STREAM_DECODER_END_OF_STREAM) {
        DecodeFrame();
        status = m_nFault;
    }
    m_pBuffer = nullptr;
    m_nCapacity = 0;
    if (m_nWritten > 0)
        return PPI_OK;  // exact audio; a failure after it stays for the next block
    if (status != PPI_OK)
        return status;
    return PPI_ERR_FILE;  // the frames ended before first
}

bool OurDecoder::IsPlayable(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample,
                            uint32_t maxBlockSize)
{
    const bool depthOk = bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 ||
                         bitsPerSample == 32;
    return sampleRate > 0 && channels >= 1 && channels <= kMaxChannels &&
           maxBlockSize > 0 && depthOk;
}

int64_t OurDecoder::PcmBufferBytes(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample,
                                   uint32_t blockSize)
{
    const int64_t blocks = 2 * ((static_cast<int64_t>(sampleRate) + blockSize - 1) / blockSize) + 1;
    return static_cast<int64_t>(bitsPerSample / 8) * channels * blockSize * blocks;
}

void OurDecoder::CopyText(Text& text, std::string_view value)
{
    value = value.substr(0, value.find('\0'));
    size_t length = std::min(value.size(), kTextSize - 1);
    if (length < value.size()) {
        // Step back over at most three continuation bytes so that no
        // character is cut in two.
        for (int i = 0; i < 3 && length > 0 && (static_cast<uint8_t>(value[length]) & 0xC0) == 0x80; ++i)
            --length;
    }
    std::memcpy(text.data(), value.data(), length);
    text[length] = '\0';
}

int64_t OurDecoder::FrameBytes(uint64_t samples) const
{
    return static_cast<int64_t>(samples) * m_nChannels * (m_nBitsPerSample / 8);
}

void OurDecoder::TakeStreamInfo(const ::FLAC__StreamMetadata_StreamInfo& info)
{
    if (!m_bInfoTaken) {
        m_bInfoTaken = true;
        m_info = info;
        m_nSampleRate = info.sample_rate;
        m_nChannels = info.channels;
        m_nBitsPerSample = info.bits_per_sample;
    } else if (!SameStreamInfo(info, m_info)) {
        // Read again after a rewind: the file changed under the open one.
        m_nFault = PPI_ERR_FILE;
    }
    m_bStreamInfo = true;
}

void OurDecoder::TakeComments(const ::FLAC__StreamMetadata_VorbisComment& comments)
{
    for (uint32_t i = 0; i < comments.num_comments; ++i) {
        const ::FLAC__StreamMetadata_VorbisComment_Entry& comment = comments.comments[i];
        if (comment.entry == nullptr)
            continue;
        const std::string_view entry(reinterpret_cast<const char*>(comment.entry), comment.length);
        if (IsField(entry, "title"))
            CopyText(m_szTitle, entry.substr(6));
        else if (IsField(entry, "artist"))
            CopyText(m_szArtist, entry.substr(7));
    }
}

void OurDecoder::metadata_callback(const ::FLAC__StreamMetadata* metadata) noexcept
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        TakeStreamInfo(metadata->data.stream_info);
    else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
        TakeComments(metadata->data.vorbis_comment);
}

bool OurDecoder::MakeRoom(int64_t bytes)
{
    const int64_t needed = m_nWritten + bytes;
    if (needed <= m_nCapacity)
        return true;
    // A frame larger than the block was planned for: grow the buffer and keep
    // what it holds.
    uint8_t* block = nullptr;
    if (m_pBuffer == nullptr || needed > kInt32Max ||
        m_pOwner->GrowOutputBuffer(&block, static_cast<int32_t>(needed), static_cast<int32_t>(m_nWritten)) !=
            PPI_OK) {
        m_nFault = PPI_ERR_MEMORY;
        return false;
    }
    m_pBuffer = block;
    m_nCapacity = needed;
    return true;
}

::FLAC__StreamDecoderWriteStatus OurDecoder::write_callback(const ::FLAC__Frame* frame,
                                                            const FLAC__int32* const buffer[]) noexcept
{
    ++m_nFramesInCall;
    if (m_nFramesInCall == 1 && !m_bNextFrameSuspect)
        m_nFirstSizeInCall = frame->header.blocksize;
    m_bNextFrameSuspect = false;
    if (m_nFault != PPI_OK || !m_bStreamInfo)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    // Every frame is packed in the layout STREAMINFO announced; a frame of
    // another layout cannot be delivered.
    const ::FLAC__FrameHeader& header = frame->header;
    if (header.channels != m_nChannels || header.bits_per_sample != m_nBitsPerSample ||
        header.sample_rate != m_nSampleRate) {
        m_nFault = PPI_ERR_FILE;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    // The frame's place is counted here, frame by frame. libFLAC's seek
    // trusts the number in the frame header, which it converts with the
    // block size STREAMINFO states; where the first frames show that the
    // two disagree, or a frame is larger than STREAMINFO allows, its seek
    // cannot find samples in this stream, and the count places the frames.
    const uint64_t counted = m_ullNext;
    const bool numbered = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER;
    const uint64_t number = numbered ? header.number.sample_number : 0;
    const bool atCount = numbered && number == counted;
    // Bytes passed over right before the frame expected here were junk
    // between frames; before any other frame they may have held audio. Only
    // numbers that have agreed tell that frame: before the first frames have
    // shown it, a lost frame's successor may bear the number expected in its
    // place; number 0 is the first frame's in every stream. Any silence
    // libFLAC makes up for a jump comes first in the call, at the count, and
    // is refused with the call.
    const bool numbersTrusted = m_bNumbersAgree && !m_bCheckingNumbers;
    if (m_bBytesPassedOver && m_nFramesInCall == 1 && !(atCount && (counted == 0 || numbersTrusted))) {
        m_nFault = PPI_ERR_FILE;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Number 0 is the first frame's in every stream, fixed or variable block
    // size, and no other frame bears it: the numbers only grow along the
    // stream, and a frame libFLAC hands out after a seek bears the sample
    // sought. Met once the count has passed 0, it is that frame again. Its
    // samples are not new, and it shows nothing of whether the numbers agree.
    if (numbered && number == 0 && counted > 0) {
        m_bFirstFrameAgain = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    uint64_t begin = counted;
    if (!atCount) {
        if (numbered && numbersTrusted) {
            // The numbers have agreed: the frame's number is its place. One
            // ahead of the count means frames missing (after a seek that
            // left only a few samples of the frame before, libFLAC makes up
            // no silence for them); the samples between cannot be delivered.
            if (number > counted) {
                m_nFault = PPI_ERR_FILE;
                return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
            }
            // One behind is a frame again: only its samples past the count
            // are new.
            begin = number;
        } else {
            m_bNumbersAgree = false;
        }
    }
    if (header.blocksize > m_info.max_blocksize)
        m_bNumbersAgree = false;
    m_nLargestBlock = std::max(m_nLargestBlock, header.blocksize);
    const uint64_t end = begin + header.blocksize;

    // Samples before the block's first are dropped, so are samples already
    // delivered and samples past the stream's length.
    const uint64_t from = std::clamp(std::max(m_ullFrom, counted), begin, end);
    const uint64_t to = std::max(from, std::min(end, m_ullTotalSamples));
    if (to > from) {
        const int64_t bytes = FrameBytes(to - from);
        if (!MakeRoom(bytes))
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        uint8_t* out = m_pBuffer + m_nWritten;
        const auto offset = static_cast<uint32_t>(from - begin);
        const auto count = static_cast<uint32_t>(to - from);
        switch (m_nBitsPerSample) {
        case 8: Pack<1>(out, buffer, m_nChannels, offset, count); break;
        case 16: Pack<2>(out, buffer, m_nChannels, offset, count); break;
        case 24: Pack<3>(out, buffer, m_nChannels, offset, count); break;
        default: Pack<4>(out, buffer, m_nChannels, offset, count); break;
        }
        m_nWritten += bytes;
    }
    m_ullNext = std::max(counted, end);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void OurDecoder::error_callback(::FLAC__StreamDecoderErrorStatus status) noexcept
{
    // Lost sync and a bad header mean bytes passed over: the frame libFLAC
    // hands out next was found afresh and passed its own checks. Any other
    // report may concern that very frame.
    const bool passedOver = status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC ||
                            status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER;
    m_bNextFrameSuspect = !passedOver;
    // Only what follows the last sample is of no concern (junk after the
    // frames of a stream whose length was counted).
    if (!m_bInFrames || m_ullNext >= m_ullTotalSamples || m_nFault != PPI_OK)
        return;
    // Bytes passed over held audio unless the frame after them is the one
    // expected there, which the write callback judges. A frame that fails
    // its check is handed on as silence: the audio from here on is not the
    // stream's.
    if (passedOver)
        m_bBytesPassedOver = true;
    else
        m_nFault = PPI_ERR_FILE;
}
