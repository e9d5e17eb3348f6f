#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/globals/CoreSettings.h"
#include "core/mp3/Mpg123Decoder.h"
#include "core/mp3/MusicDataMP3.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/Id3Writer.h"
#include "tests/support/SourceDrain.h"
#include "tests/support/TempDir.h"

// Fixtures of MPEG audio for the MP3 and cue-sheet tests: frames written
// header by header, tags, and tones encoded by lame from sox.
namespace mp3test {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

inline void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    Append(a, b);
    return a;
}

// One Layer III frame header's fields. version: 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5.
struct FrameLayout {
    int version = 1;
    uint32_t kbps = 128;
    uint32_t rate = 44100;
    int padding = 0;
    int channelMode = 1;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int emphasis = 0;
};

inline int BitrateIndex(const FrameLayout& f)
{
    static const uint32_t mpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const uint32_t mpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const uint32_t* table = f.version == 1 ? mpeg1 : mpeg2;
    for (int i = 0; i < 15; ++i) {
        if (table[i] == f.kbps)
            return i;
    }
    ADD_FAILURE() << "no bit-rate index for " << f.kbps << " kbit/s";
    return 0;
}

inline int RateIndex(const FrameLayout& f)
{
    const uint32_t base = f.version == 1 ? f.rate : f.version == 2 ? f.rate * 2 : f.rate * 4;
    return base == 44100 ? 0 : base == 48000 ? 1 : base == 32000 ? 2 : 3;
}

// The four header bytes: sync, version, Layer III, no CRC.
inline Bytes HeaderBytes(const FrameLayout& f, int bitrateIndex = -1)
{
    const int versionBits = f.version == 1 ? 3 : f.version == 2 ? 2 : 0;
    const int index = bitrateIndex >= 0 ? bitrateIndex : BitrateIndex(f);
    return {0xFF, static_cast<uint8_t>(0xE0 | (versionBits << 3) | (1 << 1) | 1),
            static_cast<uint8_t>((index << 4) | (RateIndex(f) << 2) | (f.padding << 1)),
            static_cast<uint8_t>((f.channelMode << 6) | f.emphasis)};
}

inline uint32_t SamplesPerFrame(const FrameLayout& f)
{
    return f.version == 1 ? 1152 : 576;
}

inline uint32_t FrameBytes(const FrameLayout& f)
{
    return SamplesPerFrame(f) / 8 * f.kbps * 1000 / f.rate + f.padding;
}

// A frame whose side information is all zero: it decodes to silence.
inline Bytes SilentFrame(const FrameLayout& f)
{
    Bytes frame = HeaderBytes(f);
    frame.resize(FrameBytes(f), 0);
    return frame;
}

inline uint32_t SideInfoBytes(const FrameLayout& f)
{
    const bool mono = f.channelMode == 3;
    return f.version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
}

// A silent frame carrying a Xing or Info header with the fields given.
inline Bytes XingFrame(const FrameLayout& f, std::optional<uint32_t> frames, std::optional<uint32_t> bytes,
                       const std::string& id = "Xing")
{
    testsupport::ByteWriter w;
    w.Append(HeaderBytes(f));
    for (uint32_t i = 0; i < SideInfoBytes(f); ++i)
        w.U8(0);
    w.Text(id);
    w.BE32((frames ? 1u : 0u) | (bytes ? 2u : 0u));
    if (frames)
        w.BE32(*frames);
    if (bytes)
        w.BE32(*bytes);
    Bytes frame = w.Take();
    frame.resize(FrameBytes(f), 0);
    return frame;
}

// count silent frames, every padded-th one (counting from 1) padded when
// padded is not 0.
inline Bytes SilentFrames(FrameLayout f, size_t count, size_t padded = 0)
{
    Bytes out;
    for (size_t i = 1; i <= count; ++i) {
        f.padding = padded != 0 && i % padded == 0 ? 1 : 0;
        Append(out, SilentFrame(f));
    }
    return out;
}

// An ID3v2.3 frame: id, plain big-endian size, two flag bytes, body.
inline Bytes Id3Frame(const std::string& id, const Bytes& body, std::optional<uint32_t> declaredSize = {})
{
    return testsupport::Id3FrameBytes(3, {id, body, 0, declaredSize});
}

inline Bytes TextFrame(const std::string& id, uint8_t encoding, const Bytes& text)
{
    return Id3Frame(id, testsupport::Id3Text(encoding, text));
}

// An ID3v2.3 tag of the frames and padding zero bytes; declaredBody, when
// set, replaces the size in the header.
inline Bytes Id3v2Tag(const std::vector<Bytes>& frames, uint32_t padding = 0,
                      std::optional<uint32_t> declaredBody = {})
{
    Bytes body;
    for (const auto& f : frames)
        Append(body, f);
    body.resize(body.size() + padding, 0);
    return testsupport::Id3Tag(3, body, 0, declaredBody);
}

// A 128-byte ID3v1 tag; title and artist are cut or padded to 30 bytes.
inline Bytes Id3v1Tag(const std::string& title, const std::string& artist, char pad = '\0')
{
    Bytes tag = Text("TAG");
    for (const std::string* field : {&title, &artist}) {
        std::string s = field->substr(0, 30);
        s.resize(30, pad);
        Append(tag, Text(s));
    }
    tag.resize(128, 0);
    return tag;
}

using testsupport::Drain;
using testsupport::Drained;
using testsupport::InfoOf;

// The PCM of MPEG data decoded in one go, frame after frame: what the source
// must deliver, block by block, for the whole file.
inline Bytes ReferenceDecode(const Bytes& mpeg, uint32_t rate, uint16_t channels)
{
    mp3::Mpg123Decoder decoder;
    Bytes pcm;
    if (!decoder.Open(rate, channels) || !decoder.Feed(mpeg)) {
        ADD_FAILURE() << "decoder refused the stream";
        return pcm;
    }
    for (;;) {
        std::span<const uint8_t> frame;
        if (decoder.DecodeFrame(frame) != mp3::Mpg123Decoder::Status::Frame)
            break;
        pcm.insert(pcm.end(), frame.begin(), frame.end());
    }
    return pcm;
}

// A sine tone made by sox and encoded by lame with the given options.
struct Tone {
    std::filesystem::path mp3;
    uint64_t samples = 0;  // sample frames sox generated
    uint32_t rate = 0;
    uint16_t channels = 0;
};

inline Tone MakeTone(const testsupport::TempDir& dir, const std::string& name, const std::string& lameOptions,
                     uint32_t rate = 44100, uint16_t channels = 2, double seconds = 1.5)
{
    Tone tone;
    tone.rate = rate;
    tone.channels = channels;
    tone.mp3 = dir / (name + ".mp3");
    const auto wav = dir / (name + ".wav");
    const std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                " -b 16 '" + wav.string() + "' synth " + std::to_string(seconds) +
                                " sine 440 vol 0.5 && lame --quiet " + lameOptions + " '" + wav.string() + "' '" +
                                tone.mp3.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // The canonical 44-byte header sox writes for 16-bit PCM.
    const uint64_t wavBytes = std::filesystem::exists(wav) ? std::filesystem::file_size(wav) : 0;
    tone.samples = wavBytes > 44 ? (wavBytes - 44) / (2u * channels) : 0;
    EXPECT_EQ(tone.samples, static_cast<uint64_t>(rate * seconds + 0.5));
    return tone;
}

class Mp3Test : public ::testing::Test {
protected:
    std::u16string Write(const Bytes& bytes, const std::string& name = "track.mp3")
    {
        return m_dir.Write(name, bytes).u16string();
    }

    int32_t Open(CMusicDataMP3& source, const Bytes& bytes, const std::string& name = "track.mp3")
    {
        return source.Init(Write(bytes, name));
    }

    testsupport::TempDir m_dir;
};

// Sets the gapless setting for a scope and puts the old value back.
class GaplessSetting {
public:
    explicit GaplessSetting(bool on) : m_old(g_bMp3Gapless.exchange(on ? 1 : 0)) {}
    ~GaplessSetting() { g_bMp3Gapless.store(m_old); }
    GaplessSetting(const GaplessSetting&) = delete;
    GaplessSetting& operator=(const GaplessSetting&) = delete;

private:
    int32_t m_old;
};

}  // namespace mp3test
