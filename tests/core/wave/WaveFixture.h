#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wave/MusicDataWave.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/Id3Writer.h"
#include "tests/support/SourceDrain.h"
#include "tests/support/TempDir.h"

namespace wavetest {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Sample bytes that tell where they lie: byte i of the data chunk.
inline uint8_t PatternByte(uint64_t i)
{
    const uint64_t h = (i + 1) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint8_t>(h >> 56);
}

inline Bytes Pattern(uint64_t size, uint64_t from = 0)
{
    Bytes bytes(size);
    for (uint64_t i = 0; i < size; ++i)
        bytes[i] = PatternByte(from + i);
    return bytes;
}

// One chunk; written with its pad byte after an odd size. declaredSize, when
// set, goes into the header in place of the body's size.
struct Chunk {
    std::string id;
    Bytes body;
    std::optional<uint32_t> declaredSize;
};

inline void PutChunk(testsupport::ByteWriter& w, const Chunk& c)
{
    w.Text(c.id);
    w.LE32(c.declaredSize.value_or(static_cast<uint32_t>(c.body.size())));
    w.Append(c.body);
    if (c.body.size() % 2 != 0)
        w.U8(0);
}

// A RIFF file of the chunks; riffSize, when set, replaces the true size.
inline Bytes Riff(const std::vector<Chunk>& chunks, std::optional<uint32_t> riffSize = {},
                  const std::string& form = "WAVE")
{
    testsupport::ByteWriter body;
    body.Text(form);
    for (const auto& c : chunks)
        PutChunk(body, c);
    testsupport::ByteWriter w;
    w.Text("RIFF");
    w.LE32(riffSize.value_or(static_cast<uint32_t>(body.Size())));
    w.Append(body.Take());
    return w.Take();
}

// A LIST chunk of a list type holding the chunks.
inline Chunk List(const std::string& type, const std::vector<Chunk>& chunks)
{
    testsupport::ByteWriter w;
    w.Text(type);
    for (const auto& c : chunks)
        PutChunk(w, c);
    return {"LIST", w.Take(), {}};
}

// The fields of a format record; unset ones follow from the others.
struct Format {
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    std::optional<uint16_t> align;
    std::optional<uint32_t> avg;
    uint16_t cbSize = 0;

    uint16_t Align() const { return align.value_or(static_cast<uint16_t>(channels * ((bits + 7) / 8))); }
    uint32_t Avg() const { return avg.value_or(rate * Align()); }
};

inline Format Pcm(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1)
{
    Format f;
    f.tag = tag;
    f.channels = channels;
    f.rate = rate;
    f.bits = bits;
    return f;
}

// The 18-byte record, cut to bytes when given.
inline Chunk Fmt(const Format& f, std::optional<size_t> bytes = {})
{
    testsupport::ByteWriter w;
    w.LE16(f.tag);
    w.LE16(f.channels);
    w.LE32(f.rate);
    w.LE32(f.Avg());
    w.LE16(f.Align());
    w.LE16(f.bits);
    w.LE16(f.cbSize);
    Bytes body = w.Take();
    if (bytes)
        body.resize(*bytes);
    return {"fmt ", body, {}};
}

// The extensible record (40 bytes) with a sub-format GUID whose first field
// is code and whose rest is the common base of the plain format tags, or the
// given 16 bytes.
inline Chunk ExtensibleFmt(uint16_t channels, uint32_t rate, uint16_t containerBits, uint16_t validBits,
                           uint32_t code, std::optional<Bytes> guid = {})
{
    Format f;
    f.tag = 0xFFFE;
    f.channels = channels;
    f.rate = rate;
    f.bits = containerBits;
    f.cbSize = 22;
    testsupport::ByteWriter w;
    w.Append(Fmt(f).body);
    w.LE16(validBits);
    w.LE32(channels == 2 ? 3 : 4);
    if (guid) {
        w.Append(*guid);
    } else {
        w.LE32(code);
        w.Append({0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    }
    return {"fmt ", w.Take(), {}};
}

inline Chunk Data(uint32_t size)
{
    return {"data", Pattern(size), {}};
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

// An "id3 " chunk holding an ID3v2.3 tag of the frames and padding bytes of 0.
inline Chunk Id3Chunk(const std::vector<Bytes>& frames, uint32_t padding = 0)
{
    Bytes body;
    for (const auto& f : frames)
        body.insert(body.end(), f.begin(), f.end());
    body.resize(body.size() + padding, 0);
    return {"id3 ", testsupport::Id3Tag(3, body), {}};
}

using testsupport::Drain;
using testsupport::Drained;
using testsupport::InfoOf;

class WaveTest : public ::testing::Test {
protected:
    std::u16string Write(const Bytes& bytes, const std::string& name = "track.wav")
    {
        return m_dir.Write(name, bytes).u16string();
    }

    // Opens the bytes as a new source; the status of Init.
    int32_t Open(CMusicDataWave& source, const Bytes& bytes, const std::string& name = "track.wav")
    {
        return source.Init(Write(bytes, name));
    }

    testsupport::TempDir m_dir;
};

}  // namespace wavetest
