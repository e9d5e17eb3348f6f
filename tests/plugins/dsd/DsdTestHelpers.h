#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/TextConvert.h"
#include "tests/support/DsdPattern.h"
#include "tests/support/PluginModule.h"
#include "tests/support/TempDir.h"

namespace dsdtest {

using testsupport::PluginModule;

// What the player learns when it opens a file, in the order it asks.
struct Opened {
    int32_t status = PPI_ERR_STATE;
    std::array<uint8_t, 514> title{};
    std::array<uint8_t, 514> artist{};
    int32_t titleEncoding = TAG_ENCODING_ANSI;
    int32_t artistEncoding = TAG_ENCODING_ANSI;
    std::u16string fileType;
    WAVEFORMATEX format{};
    int32_t frames = -1;
    int32_t bytes = -1;
};

inline Opened OpenAsPlayer(CPlayerPluginIF& p, const std::filesystem::path& path, int32_t mode)
{
    Opened o;
    p.FreeData();
    p.SetDecodeMode(mode);
    const std::u16string wide = platform::Utf8ToUtf16(path.string());
    o.status = p.OpenFile(wide.c_str());
    if (o.status != PPI_OK)
        return o;
    p.GetTags(o.title.data(), 512, &o.titleEncoding, o.artist.data(), 512, &o.artistEncoding);
    std::array<char16_t, 8> type{};
    p.GetFileType(type.data(), 7);
    o.fileType = type.data();
    p.GetWaveFormat(&o.format);
    p.GetTotalSamples(&o.frames);
    o.status = p.GetTotalBytes(&o.bytes);
    return o;
}

// Reads frames [0, total) as the player does: ranges of at most 10240
// frames, starting at multiples of the sample unit, each block copied and
// handed back at once. Every block is passed to onBlock as well.
inline std::vector<uint8_t> ReadAsPlayer(CPlayerPluginIF& p, int32_t total, int32_t blockAlign,
                                         const std::function<void(const uint8_t*, int32_t)>& onBlock = {})
{
    std::vector<uint8_t> out;
    int32_t position = 0;
    while (position < total) {
        int32_t unit = 1;
        p.GetSampleUnit(&unit);
        const int32_t count = std::min(10240 / unit * unit, total - position);
        EXPECT_EQ(p.SetReadRange(position, position + count - 1), PPI_OK);
        void* block = nullptr;
        int32_t size = 0;
        const int32_t status = p.ReadData(&block, &size);
        EXPECT_EQ(status, PPI_OK) << "at frame " << position;
        if (status != PPI_OK || size <= 0)
            break;
        EXPECT_EQ(size, count * blockAlign);
        const auto* bytes = static_cast<const uint8_t*>(block);
        if (onBlock)
            onBlock(bytes, size);
        out.insert(out.end(), bytes, bytes + size);
        p.FreeData();
        position += size / blockAlign;
    }
    return out;
}

// The words a DSD stream of the given delivered bytes must become: byteAt
// gives the delivered byte (earliest bit in bit 7) of a channel at a byte
// index of its stream. The DoP marker restarts at every block start.
inline std::vector<uint8_t> ExpectedWords(uint32_t channels, uint64_t firstFrame, uint64_t frames, bool dop,
                                          const std::function<uint8_t(uint32_t, uint64_t)>& byteAt,
                                          uint64_t framesPerBlock = UINT64_MAX)
{
    std::vector<uint8_t> out;
    for (uint64_t f = 0; f < frames; ++f) {
        const uint64_t frame = firstFrame + f;
        const uint8_t marker = ((f % framesPerBlock) % 2 == 0) ? DOP_MARKER_A : DOP_MARKER_B;
        for (uint32_t c = 0; c < channels; ++c) {
            if (dop) {
                out.push_back(0x00);
                out.push_back(byteAt(c, frame * 2 + 1));
                out.push_back(byteAt(c, frame * 2));
                out.push_back(marker);
            } else {
                for (uint64_t k = 0; k < 4; ++k)
                    out.push_back(byteAt(c, frame * 4 + k));
            }
        }
    }
    return out;
}

inline std::string Text(const std::array<uint8_t, 514>& a)
{
    return reinterpret_cast<const char*>(a.data());
}

}  // namespace dsdtest
