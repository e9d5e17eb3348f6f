/*
 * Pulls compressed bytes through the decoder and cuts the resulting frames into blocks of the
 * caller's size. Convert copies from the pending frame and calls DecodeNextFrame when it is used
 * up, which feeds the decoder until a frame with samples to hand out appears. Once m_ended is set,
 * no more data is read or decoded until Open succeeds again.
 */
#include "core/mp3/Mp3PcmStream.h"

#include <algorithm>
#include <cstring>

namespace mp3 {
namespace {

// Bytes handed to the decoder at a time.
constexpr uint64_t kFeedBytes = 16 * 1024;
// Frames in a row that decode to nothing before the stream counts as stuck.
constexpr int kMaxEmptyFrames = 1024;

}  // namespace

bool Mp3PcmStream::Open(const FileStretch& data, uint64_t offset, uint32_t rate, uint16_t channels,
                        uint64_t discardBytes)
{
    // Resets everything first, so a refused Open leaves a stream that counts as ended. An offset
    // equal to the data's size is accepted and ends at the first read.
    Close();
    if (offset > data.Size() || !m_decoder.Open(rate, channels))
        return false;
    m_data = &data;
    m_feed.resize(kFeedBytes);
    m_fed = offset;
    m_discard = discardBytes;
    m_ended = false;
    return true;
}

void Mp3PcmStream::Close()
{
    m_decoder.Close();
    m_data = nullptr;
    m_fed = 0;
    m_pending.clear();
    m_pendingPos = 0;
    m_discard = 0;
    m_ended = true;
}

bool Mp3PcmStream::DecodeNextFrame()
{
    // Counts within one call only.
    int emptyFrames = 0;
    while (!m_ended) {
        std::span<const uint8_t> pcm;
        switch (m_decoder.DecodeFrame(pcm)) {
        case Mpg123Decoder::Status::Frame:
            if (pcm.empty()) {
                if (++emptyFrames > kMaxEmptyFrames)
                    m_ended = true;
                break;
            }
            // With 6000 bytes to drop and frames of 4608, the first frame goes whole and leaves
            // 1392; the second is handed out from byte 1392 on, 3216 bytes.
            if (m_discard >= pcm.size()) {
                m_discard -= pcm.size();
                break;
            }
            m_pending.assign(pcm.begin() + static_cast<ptrdiff_t>(m_discard), pcm.end());
            m_pendingPos = 0;
            m_discard = 0;
            return true;
        case Mpg123Decoder::Status::NeedMore: {
            // Nothing read: the end of the data, or of a file cut short.
            const size_t n = m_data != nullptr ? m_data->Read(m_fed, m_feed) : 0;
            if (n == 0 || !m_decoder.Feed({m_feed.data(), n}))
                m_ended = true;
            m_fed += n;
            break;
        }
        case Mpg123Decoder::Status::Failed:
            m_ended = true;
            break;
        }
    }
    // Leaves position and size both 0, which Convert reads as nothing pending.
    m_pending.clear();
    m_pendingPos = 0;
    return false;
}

// A block of 10000 bytes over frames of 4608 takes two whole frames and 784 bytes of a third,
// whose other 3824 open the next block.
size_t Mp3PcmStream::Convert(std::span<uint8_t> out, bool& more)
{
    size_t done = 0;
    while (done < out.size()) {
        if (m_pendingPos == m_pending.size() && !DecodeNextFrame())
            break;
        const size_t n = std::min(out.size() - done, m_pending.size() - m_pendingPos);
        std::memcpy(out.data() + done, m_pending.data() + m_pendingPos, n);
        done += n;
        m_pendingPos += n;
    }
    // Decodes ahead when the block ended exactly on a frame's end, as only that shows whether more
    // follows. After the end this call returns false at once.
    if (m_pendingPos == m_pending.size())
        DecodeNextFrame();
    more = m_pendingPos < m_pending.size();
    if (!more)
        m_decoder.Close();  // nothing follows: the stream closes itself
    return done;
}

}  // namespace mp3
