#pragma once

#include <cstdint>
#include <memory>
#include <span>

struct mpg123_handle_struct;

namespace mp3 {

// One MPEG audio stream decoded frame by frame through libmpg123, fed from
// memory. The output is interleaved signed 16-bit native-endian PCM at the
// rate and channel count given to Open, whatever the frames say; a stream the
// library cannot bring to that format fails. The library's own gapless
// trimming and its reading of Xing/Info frames are off: an Info frame is
// decoded as the (silent) frame it is, and every frame gives its full count
// of samples. Frames are decoded as soon as they are complete, without
// waiting for the header that follows, so that the last frame of the data
// and a stream opened at its last frame decode too.
class Mpg123Decoder {
public:
    enum class Status {
        Frame,     // one frame decoded
        NeedMore,  // feed more bytes
        Failed,    // the stream cannot go on
    };

    Mpg123Decoder();
    ~Mpg123Decoder();
    Mpg123Decoder(const Mpg123Decoder&) = delete;
    Mpg123Decoder& operator=(const Mpg123Decoder&) = delete;

    // A new stream (closing any open one); false when the library refuses.
    bool Open(uint32_t rate, uint16_t channels);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

    // Hands bytes of the stream to the decoder, which keeps a copy.
    bool Feed(std::span<const uint8_t> bytes);

    // The next frame's samples; pcm stays valid until the next call.
    Status DecodeFrame(std::span<const uint8_t>& pcm);

private:
    struct HandleDeleter {
        void operator()(mpg123_handle_struct* handle) const;
    };

    std::unique_ptr<mpg123_handle_struct, HandleDeleter> m_handle;
    uint32_t m_rate = 0;
    uint16_t m_channels = 0;
};

}  // namespace mp3
