/*
 * Checks the MP3 helpers that work on plain bytes in memory: frame-header parsing, wave-format
 * records, Xing headers and silence trimming. Tables of rows drive the tests, and SCOPED_TRACE
 * names the row in a failure. The first table spells its header bytes out by hand, while the
 * format and Xing tests take theirs from the fixture's HeaderBytes and XingFrame, so a mistake in
 * those writers shows up here too. The format test chains its steps: a parsed header becomes an
 * MPEG record, and that record becomes a PCM suggestion. The tests share no state and write no
 * files, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/mp3/Mp3Formats.h"
#include "core/mp3/MpegFrameHeader.h"
#include "core/mp3/SilenceTrim.h"
#include "core/mp3/XingHeader.h"
#include "tests/core/mp3/Mp3Fixture.h"

using namespace mp3test;

namespace {

// One row: four header bytes and what parsing them must give. Where header is false the numeric
// fields are zero fillers that are never compared.
struct HeaderCase {
    const char* what;
    Bytes bytes;
    bool header;  // ParseFrameHeader takes it
    // Numbered as in FrameLayout, so 3 stands for MPEG-2.5.
    int version;
    int layer;
    uint32_t kbps;
    uint32_t rate;
    int channels;
    uint32_t samplesPerFrame;
    // Whole frame in bytes, header included; 0 when the bit-rate index gives no rate to compute it
    // from.
    uint32_t length;
    // Stricter than header: a free-format, forbidden-rate or reserved-emphasis row still parses
    // but must fail this check.
    bool checked;  // CheckFrameHeader takes it
};

}  // namespace

TEST(Mp3FrameHeader, FieldsLengthsAndWhatIsNoHeader)
{
    const std::vector<HeaderCase> cases = {
        {"MPEG-1 III 128k 44.1k joint", {0xFF, 0xFB, 0x90, 0x64}, true, 1, 3, 128, 44100, 2, 1152, 417, true},
        {"the same padded", {0xFF, 0xFB, 0x92, 0x64}, true, 1, 3, 128, 44100, 2, 1152, 418, true},
        {"MPEG-1 III 320k 48k mono", {0xFF, 0xFB, 0xE4, 0xC0}, true, 1, 3, 320, 48000, 1, 1152, 960, true},
        {"MPEG-2 III 64k 22.05k mono", {0xFF, 0xF3, 0x80, 0xC0}, true, 2, 3, 64, 22050, 1, 576, 208, true},
        {"MPEG-2.5 III 8k 8k", {0xFF, 0xE3, 0x18, 0x00}, true, 3, 3, 8, 8000, 2, 576, 72, true},
        {"MPEG-1 II 192k 48k", {0xFF, 0xFD, 0xA4, 0x00}, true, 1, 2, 192, 48000, 2, 1152, 576, true},
        // Layer I counts 4-byte slots, and its padding is a whole slot.
        {"MPEG-1 I 448k 44.1k", {0xFF, 0xFF, 0xE0, 0x00}, true, 1, 1, 448, 44100, 2, 384, 484, true},
        {"the same padded", {0xFF, 0xFF, 0xE2, 0x00}, true, 1, 1, 448, 44100, 2, 384, 488, true},
        {"MPEG-1 I 32k 44.1k", {0xFF, 0xFF, 0x10, 0x00}, true, 1, 1, 32, 44100, 2, 384, 32, true},
        {"MPEG-2 I 256k 24k", {0xFF, 0xF7, 0xE4, 0x00}, true, 2, 1, 256, 24000, 2, 384, 512, true},
        {"free format", {0xFF, 0xFB, 0x00, 0x64}, true, 1, 3, 0, 44100, 2, 1152, 0, false},
        {"forbidden bit-rate index", {0xFF, 0xFB, 0xF0, 0x64}, true, 1, 3, 0, 44100, 2, 1152, 0, false},
        {"reserved emphasis", {0xFF, 0xFB, 0x90, 0x66}, true, 1, 3, 128, 44100, 2, 1152, 417, false},
        {"reserved rate index", {0xFF, 0xFB, 0x9C, 0x64}, false, 0, 0, 0, 0, 0, 0, 0, false},
        {"reserved version", {0xFF, 0xEB, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0, 0, false},
        {"reserved layer", {0xFF, 0xF9, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0, 0, false},
        {"no sync in byte 1", {0xFF, 0x1B, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0, 0, false},
        {"no sync in byte 0", {0x7F, 0xFB, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto h = mp3::ParseFrameHeader(c.bytes.data());
        ASSERT_EQ(h.has_value(), c.header);
        // Stands before the early continue so that rows the parser refuses are checked here as
        // well.
        EXPECT_EQ(mp3::CheckFrameHeader(c.bytes, 0).has_value(), c.checked);
        if (!h)
            continue;
        EXPECT_EQ(h->version, c.version);
        EXPECT_EQ(h->layer, c.layer);
        EXPECT_EQ(h->bitrateKbps, c.kbps);
        EXPECT_EQ(h->sampleRate, c.rate);
        EXPECT_EQ(h->Channels(), c.channels);
        EXPECT_EQ(h->SamplesPerFrame(), c.samplesPerFrame);
        EXPECT_EQ(h->FrameLength(), c.length);
    }
}

TEST(Mp3FrameHeader, CheckLooksOneByteBackAndStaysInsideTheData)
{
    // The only header starts at offset 1, with one stray byte on each side.
    const Bytes data = {0x00, 0xFF, 0xFB, 0x90, 0x64, 0x00};
    // At the header, and one byte after it (a length one short).
    for (const uint64_t pos : {1u, 2u}) {
        const auto found = mp3::CheckFrameHeader(data, pos);
        ASSERT_TRUE(found.has_value()) << pos;
        // The offset is where the header lies, not the position asked for, so both positions must
        // report 1.
        EXPECT_EQ(found->offset, 1u);
        EXPECT_EQ(found->header.FrameLength(), 417u);
    }
    // The search goes back but not forward: the header one byte ahead is not found.
    EXPECT_FALSE(mp3::CheckFrameHeader(data, 0).has_value());
    // Fewer than four bytes left, or a position past the end: nothing is read.
    EXPECT_FALSE(mp3::CheckFrameHeader(data, 3).has_value());
    EXPECT_FALSE(mp3::CheckFrameHeader(data, 6).has_value());
    EXPECT_FALSE(mp3::CheckFrameHeader(data, 1000).has_value());
    // The first three bytes of the header, one short of a complete one.
    const Bytes header(data.begin() + 1, data.begin() + 4);
    EXPECT_FALSE(mp3::CheckFrameHeader(header, 0).has_value());
}

TEST(Mp3Formats, MpegRecordAndPcmSuggestion)
{
    // The layout's values are version, kbit/s, rate, padding, channel mode and emphasis, in that
    // order.
    struct Case {
        const char* what;
        FrameLayout layout;
        uint16_t channels;
        // Bytes per second from the nominal bit rate: 128 * 1000 / 8 = 16000, whatever the padding
        // or channel count.
        uint32_t avg;
        uint16_t blockSize;
        uint32_t flags;
    };
    const std::vector<Case> cases = {
        {"128k 44.1k joint stereo", {1, 128, 44100, 0, 1, 0}, 2, 16000, 417, MPEGLAYER3_FLAG_PADDING_OFF},
        {"padded", {1, 128, 44100, 1, 1, 0}, 2, 16000, 418, MPEGLAYER3_FLAG_PADDING_ON},
        {"single channel", {1, 128, 44100, 0, 3, 0}, 1, 16000, 417, MPEGLAYER3_FLAG_PADDING_OFF},
        {"MPEG-2 64k 22.05k", {2, 64, 22050, 0, 0, 0}, 2, 8000, 208, MPEGLAYER3_FLAG_PADDING_OFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes header = HeaderBytes(c.layout);
        // The optional is dereferenced unchecked, so each layout in the table must be one that
        // ParseFrameHeader accepts.
        const MPEGLAYER3WAVEFORMAT f = mp3::MakeMpegLayer3Format(*mp3::ParseFrameHeader(header.data()));
        EXPECT_EQ(f.wfx.wFormatTag, WAVE_FORMAT_MPEGLAYER3);
        EXPECT_EQ(f.wfx.nChannels, c.channels);
        EXPECT_EQ(f.wfx.nSamplesPerSec, c.layout.rate);
        EXPECT_EQ(f.wfx.nAvgBytesPerSec, c.avg);
        EXPECT_EQ(f.wfx.nBlockAlign, 1);
        EXPECT_EQ(f.wfx.wBitsPerSample, 0);
        // The bytes that follow the WAVEFORMATEX part: one 4-byte and four 2-byte fields.
        EXPECT_EQ(f.wfx.cbSize, 12);
        EXPECT_EQ(f.wID, MPEGLAYER3_ID_MPEG);
        EXPECT_EQ(f.fdwFlags, c.flags);
        // One frame per block, so the block is as long as the frame, padding byte included.
        EXPECT_EQ(f.nBlockSize, c.blockSize);
        EXPECT_EQ(f.nFramesPerBlock, 1);
        EXPECT_EQ(f.nCodecDelay, 1393);

        const WAVEFORMATEX pcm = mp3::SuggestPcmFormat(f);
        EXPECT_EQ(pcm.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(pcm.nChannels, c.channels);
        EXPECT_EQ(pcm.nSamplesPerSec, c.layout.rate);
        // Two bytes per sample and channel: 4 for stereo, which at 44100 Hz makes 176400 bytes a
        // second.
        EXPECT_EQ(pcm.nBlockAlign, 2 * c.channels);
        EXPECT_EQ(pcm.nAvgBytesPerSec, c.layout.rate * 2 * c.channels);
        EXPECT_EQ(pcm.wBitsPerSample, 16);
        EXPECT_EQ(pcm.cbSize, 0);
    }
}

TEST(Mp3Xing, FoundAfterTheSideInformationWithTheFlaggedFields)
{
    struct Case {
        const char* what;
        FrameLayout layout;
    };
    // The four layouts cover the side-information sizes 32, 17, 17 and 9, which put the id at
    // offsets 36, 21, 21 and 13.
    for (const auto& c : std::vector<Case>{{"MPEG-1 stereo", {1, 128, 44100, 0, 1, 0}},
                                           {"MPEG-1 mono", {1, 128, 44100, 0, 3, 0}},
                                           {"MPEG-2 stereo", {2, 64, 22050, 0, 0, 0}},
                                           {"MPEG-2 mono", {2, 64, 22050, 0, 3, 0}}}) {
        SCOPED_TRACE(c.what);
        auto xing = mp3::ParseXingHeader(XingFrame(c.layout, 1234, 5678, "Info"));
        ASSERT_TRUE(xing.has_value());
        EXPECT_EQ(xing->frames, 1234u);
        EXPECT_EQ(xing->bytes, 5678u);

        // Without a frame count the byte count moves up to directly after the flags, so a parser
        // with fixed field offsets would fail here.
        xing = mp3::ParseXingHeader(XingFrame(c.layout, {}, 5678));
        ASSERT_TRUE(xing.has_value());
        EXPECT_FALSE(xing->frames.has_value());
        EXPECT_EQ(xing->bytes, 5678u);

        // One byte late is not a Xing header.
        Bytes shifted = XingFrame(c.layout, 1, 2);
        // A zero after the four header bytes leaves the header valid and moves the id from its
        // place.
        shifted.insert(shifted.begin() + 4, 0);
        EXPECT_FALSE(mp3::ParseXingHeader(shifted).has_value());
    }
}

TEST(Mp3Xing, FieldsPastTheEndOfTheDataAreAbsent)
{
    const FrameLayout layout;
    const Bytes frame = XingFrame(layout, 1234, 5678);
    // Offset of the id: four header bytes, then 32 of side information for the default MPEG-1
    // joint-stereo layout.
    const size_t id = 4 + 32;
    struct Case {
        size_t keep;
        bool found;
        bool frames;
        bool bytes;
    };
    // From the id on come four bytes each of id, flags, frame count and byte count. A field counts
    // only when all its bytes are there: id + 11 lacks the last byte of the frame count, id + 12
    // has it. The id alone is enough for the header to be found.
    for (const auto& c : std::vector<Case>{{id + 3, false, false, false},
                                           {id + 4, true, false, false},
                                           {id + 8, true, false, false},
                                           {id + 11, true, false, false},
                                           {id + 12, true, true, false},
                                           {id + 15, true, true, false},
                                           {id + 16, true, true, true}}) {
        SCOPED_TRACE(c.keep);
        // A vector of exactly that size, so that the sanitizer sees any read past it.
        const Bytes cut(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(c.keep));
        const auto xing = mp3::ParseXingHeader(cut);
        ASSERT_EQ(xing.has_value(), c.found);
        if (xing) {
            EXPECT_EQ(xing->frames.has_value(), c.frames);
            EXPECT_EQ(xing->bytes.has_value(), c.bytes);
        }
    }
}

TEST(Mp3SilenceTrim, UnitsBelowTheLevelAtTheEdgesGoAndOneUnitStays)
{
    // The samples 31 and 32 below sit on either side of this level, so changing the constant must
    // stop the build until the rows are adapted.
    static_assert(mp3::kSilenceLevel == 32);
    struct Case {
        const char* what;
        std::vector<int16_t> samples;
        // Bytes, not samples. A unit is two 16-bit samples, so the 8 in the first row is two
        // units: 0, 0 and 31, -31.
        size_t leading;
        size_t trailing;
    };
    // Each end is measured over the whole block by itself. In the all-silent row both answers are
    // 8 of 12 bytes, so the two must not be added up for one block.
    const std::vector<Case> cases = {
        {"silence around a sound", {0, 0, 31, -31, 500, 0, -31, 1, 0, 0}, 8, 8},
        {"the level itself is heard", {32, 0, 0, 0, 0, -32}, 0, 0},
        {"one heard sample keeps the unit", {0, 40, 0, 0, -40, 0}, 0, 0},
        {"all silent: one unit stays", {0, 0, 1, 1, -1, -1}, 8, 8},
        {"a single unit stays", {0, 0}, 0, 0},
        {"less than a unit", {0}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes block;
        for (const int16_t s : c.samples) {
            // Low byte first: -31 is 0xFFE1 and is stored as E1 FF.
            block.push_back(static_cast<uint8_t>(s & 0xFF));
            block.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
        EXPECT_EQ(mp3::LeadingSilenceBytes(block.data(), block.size()), c.leading);
        EXPECT_EQ(mp3::TrailingSilenceBytes(block.data(), block.size()), c.trailing);
    }
}
