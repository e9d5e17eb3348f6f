#include "core/mp3/Mpg123Decoder.h"

#include <mpg123.h>

#include <mutex>

namespace mp3 {
namespace {

void InitLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

void Mpg123Decoder::HandleDeleter::operator()(mpg123_handle_struct* handle) const
{
    mpg123_delete(handle);
}

Mpg123Decoder::Mpg123Decoder() = default;
Mpg123Decoder::~Mpg123Decoder() = default;

bool Mpg123Decoder::Open(uint32_t rate, uint16_t channels)
{
    Close();
    if (rate == 0 || (channels != 1 && channels != 2))
        return false;
    InitLibraryOnce();
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle(mpg123_new(nullptr, &error));
    if (!handle)
        return false;
    mpg123_handle* h = handle.get();
    // Off: the library's own gapless trimming and resampling. On: silence on
    // standard error; Info frames and stream lengths taken as plain data;
    // frames decoded once complete, without read-ahead; a stream that
    // changes its format ends. Junk between frames is skipped however long
    // it is. Every rate is let through, in the channel count asked for; a
    // rate other than the one asked for ends the stream in DecodeFrame (the
    // library would report a refused rate on standard error).
    const long off = MPG123_GAPLESS | MPG123_AUTO_RESAMPLE;
    const long on = MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_IGNORE_STREAMLENGTH | MPG123_NO_READAHEAD |
                    MPG123_NO_FRANKENSTEIN;
    if (mpg123_param2(h, MPG123_REMOVE_FLAGS, off, 0) != MPG123_OK ||
        mpg123_param2(h, MPG123_ADD_FLAGS, on, 0) != MPG123_OK ||
        mpg123_param2(h, MPG123_RESYNC_LIMIT, -1, 0) != MPG123_OK || mpg123_format_none(h) != MPG123_OK ||
        mpg123_format2(h, 0, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpg123_open_feed(h) != MPG123_OK)
        return false;
    m_handle = std::move(handle);
    m_rate = rate;
    m_channels = channels;
    return true;
}

void Mpg123Decoder::Close()
{
    m_handle.reset();
}

bool Mpg123Decoder::Feed(std::span<const uint8_t> bytes)
{
    if (!m_handle)
        return false;
    if (bytes.empty())
        return true;
    return mpg123_feed(m_handle.get(), bytes.data(), bytes.size()) == MPG123_OK;
}

Mpg123Decoder::Status Mpg123Decoder::DecodeFrame(std::span<const uint8_t>& pcm)
{
    pcm = {};
    if (!m_handle)
        return Status::Failed;
    for (;;) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int rc = mpg123_decode_frame(m_handle.get(), &frameNumber, &audio, &bytes);
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            if (mpg123_getformat(m_handle.get(), &rate, &channels, &encoding) != MPG123_OK ||
                rate != static_cast<long>(m_rate) || channels != m_channels || encoding != MPG123_ENC_SIGNED_16)
                return Status::Failed;
            continue;
        }
        if (rc == MPG123_NEED_MORE)
            return Status::NeedMore;
        if (rc != MPG123_OK)
            return Status::Failed;
        if (audio != nullptr)
            pcm = {audio, bytes};
        return Status::Frame;
    }
}

}  // namespace mp3
