#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cue/MusicDataCue.h"
#include "platform/text/TextConvert.h"
#include "tests/core/mp3/Mp3Fixture.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/TempDir.h"

namespace cuetest {

using Bytes = std::vector<uint8_t>;
using mp3test::operator+;

// A WAVE file of whole seconds of 8-bit mono at 100 frames a second: small,
// and 75 x seconds + 1 long.
inline Bytes WaveOfSeconds(uint32_t seconds)
{
    testsupport::ByteWriter fmt;
    fmt.LE16(1);
    fmt.LE16(1);
    fmt.LE32(100);
    fmt.LE32(100);
    fmt.LE16(1);
    fmt.LE16(8);
    fmt.LE16(0);
    const Bytes format = fmt.Take();
    const uint32_t dataSize = seconds * 100;
    testsupport::ByteWriter w;
    w.Text("RIFF");
    w.LE32(4 + 8 + static_cast<uint32_t>(format.size()) + 8 + dataSize);
    w.Text("WAVE");
    w.Text("fmt ");
    w.LE32(static_cast<uint32_t>(format.size()));
    w.Append(format);
    w.Text("data");
    w.LE32(dataSize);
    w.Append(Bytes(dataSize, 0x80));
    return w.Take();
}

// An MP3 file whose Xing header makes it frames x 1152 / 44100 s long.
inline Bytes Mp3OfFrames(uint32_t frames)
{
    return mp3test::XingFrame({}, frames, {}) + mp3test::SilentFrames({}, 3);
}

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

// The sheet's text (UTF-8 in the test) as bytes of an encoding, with the
// byte-order mark the encoding calls for.
inline Bytes Encode(const std::string& text, Encoding encoding)
{
    Bytes out;
    if (encoding == Encoding::Utf8 || encoding == Encoding::Utf8Bom) {
        if (encoding == Encoding::Utf8Bom)
            out = {0xEF, 0xBB, 0xBF};
        out.insert(out.end(), text.begin(), text.end());
        return out;
    }
    const bool le = encoding == Encoding::Utf16Le;
    out = le ? Bytes{0xFF, 0xFE} : Bytes{0xFE, 0xFF};
    for (const char16_t u : platform::Utf8ToUtf16(text)) {
        const auto hi = static_cast<uint8_t>(u >> 8);
        const auto lo = static_cast<uint8_t>(u & 0xFF);
        out.push_back(le ? lo : hi);
        out.push_back(le ? hi : lo);
    }
    return out;
}

inline TrackInfo TrackOf(CMusicDataCue& sheet, int32_t index)
{
    TrackInfo info;
    EXPECT_EQ(sheet.GetTrackInfo(index, &info), MUSICDATA_OK) << "track index " << index;
    return info;
}

inline int32_t CountOf(CMusicDataCue& sheet)
{
    int32_t count = -1;
    EXPECT_EQ(sheet.GetTrackCount(&count), MUSICDATA_OK);
    return count;
}

// The range of a track as start / end / length.
struct Range {
    int32_t start;
    int32_t end;
    uint32_t length;
    bool operator==(const Range&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Range& r)
{
    return os << r.start << "/" << r.end << "/" << r.length;
}

inline Range RangeOf(const TrackInfo& t)
{
    return {t.nStart, t.nEnd, t.nLength};
}

class CueTest : public ::testing::Test {
protected:
    std::filesystem::path WriteFile(const std::string& name, const Bytes& bytes)
    {
        std::filesystem::create_directories((m_dir / name).parent_path());
        return m_dir.Write(name, bytes);
    }

    // Writes the sheet and opens it; the status of Init.
    int32_t Open(CMusicDataCue& sheet, const std::string& text, Encoding encoding = Encoding::Utf8,
                 const std::string& name = "sheet.cue")
    {
        return sheet.Init(WriteFile(name, Encode(text, encoding)).u16string());
    }

    testsupport::TempDir m_dir;
};

}  // namespace cuetest
