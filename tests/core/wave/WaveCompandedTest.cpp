#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/core/wave/WaveFixture.h"

using namespace wavetest;

namespace {

constexpr uint32_t kRate = 8000;
constexpr uint32_t kFrames = 20000;  // 2.5 s

int RunSox(const std::string& arguments)
{
    const std::string command = "sox " + arguments;
    return std::system(command.c_str());
}

// 16-bit samples stepping through the whole range many times over, so that
// every A-law and µ-law code turns up; each channel is offset from the other.
Bytes RampWave(uint16_t channels)
{
    testsupport::ByteWriter samples;
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        for (uint16_t c = 0; c < channels; ++c)
            samples.LE16(static_cast<uint16_t>(frame * 131u + c * 12345u));
    }
    return Riff({Fmt(Pcm(channels, kRate, 16)), {"data", samples.Take(), {}}});
}

}  // namespace

// A-law and µ-law files made by sox play as the 16-bit PCM sox itself decodes
// them to, reported as 16-bit PCM, with sizes and ranges counting its bytes.
TEST_F(WaveTest, CompandedFilesPlayAsTheSixteenBitPcmTheyExpandTo)
{
    struct Case {
        const char* name;
        const char* encoding;
        uint16_t channels;
    };
    const Case cases[] = {
        {"A-law mono", "a-law", 1},
        {"A-law stereo", "a-law", 2},
        {"mu-law mono", "u-law", 1},
        {"mu-law stereo", "u-law", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source16 = m_dir.Write("ramp.wav", RampWave(c.channels));
        const auto encoded = m_dir / "encoded.wav";
        const auto decoded = m_dir / "decoded.raw";
        ASSERT_EQ(RunSox("'" + source16.string() + "' -e " + c.encoding + " -b 8 '" + encoded.string() + "'"), 0);
        ASSERT_EQ(RunSox("'" + encoded.string() + "' -t raw -e signed -b 16 -L '" + decoded.string() + "'"), 0);
        const Bytes want = testsupport::ReadFileBytes(decoded);
        const uint32_t frameBytes = 2u * c.channels;
        ASSERT_EQ(want.size(), size_t{kFrames} * frameBytes);

        CMusicDataWave source;
        ASSERT_EQ(source.Init(encoded.u16string()), MUSICDATA_OK);
        const TrackInfo info = InfoOf(source);
        EXPECT_EQ(info.wfx.wFormatTag, 1);
        EXPECT_EQ(info.wfx.nChannels, c.channels);
        EXPECT_EQ(info.wfx.nSamplesPerSec, kRate);
        EXPECT_EQ(info.wfx.nAvgBytesPerSec, kRate * frameBytes);
        EXPECT_EQ(info.wfx.nBlockAlign, frameBytes);
        EXPECT_EQ(info.wfx.wBitsPerSample, 16);
        EXPECT_EQ(info.wfx.cbSize, 0);
        EXPECT_EQ(info.nDataSize, want.size());
        EXPECT_EQ(info.nLength, 2u * 75 + 1);

        // The whole track, in blocks of one second of the 16-bit output.
        source.SetRange(0, static_cast<uint32_t>(info.nEnd));
        const Drained all = Drain(source);
        EXPECT_EQ(all.status, MUSICDATA_END_OF_DATA);
        const std::vector<uint32_t> sizes = {kRate * frameBytes, kRate * frameBytes, kRate / 2 * frameBytes};
        EXPECT_EQ(all.sizes, sizes);
        EXPECT_TRUE(all.bytes == want) << "decoded samples differ";

        // The second second and its 1/75 s after: frames 8000 up to 151 x 8000 / 75.
        source.SetRange(75, 150);
        const Drained part = Drain(source);
        EXPECT_EQ(part.status, MUSICDATA_END_OF_DATA);
        const Bytes wantPart(want.begin() + 8000 * frameBytes, want.begin() + 16106 * frameBytes);
        EXPECT_TRUE(part.bytes == wantPart) << "range delivers " << part.bytes.size() << " bytes";

        // All at once, as for a track read whole.
        source.SetRange(0, static_cast<uint32_t>(info.nEnd));
        uint8_t* block = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(source.ReadAll(&block, &size), MUSICDATA_OK);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(Bytes(block, block + size) == want);
        EXPECT_NE(source.FreeBuffer(block), 0);
    }
}

// Codings other than integer PCM, A-law and µ-law never reach the output.
TEST_F(WaveTest, OtherCodingsAreRefused)
{
    const auto ramp = m_dir.Write("ramp.wav", RampWave(2));
    const auto ieeeFloat = m_dir / "float.wav";
    const auto msAdpcm = m_dir / "adpcm.wav";
    ASSERT_EQ(RunSox("'" + ramp.string() + "' -e floating-point -b 32 '" + ieeeFloat.string() + "'"), 0);
    ASSERT_EQ(RunSox("'" + ramp.string() + "' -e ms-adpcm '" + msAdpcm.string() + "'"), 0);

    const Bytes unknownGuid = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                               0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    Format aLaw16 = Pcm(1, 8000, 16, 6);
    Format muLawWideFrames = Pcm(1, 8000, 8, 7);
    muLawWideFrames.align = 2;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"float made by sox", testsupport::ReadFileBytes(ieeeFloat)},
        {"MS ADPCM made by sox", testsupport::ReadFileBytes(msAdpcm)},
        {"IMA ADPCM", Riff({Fmt(Pcm(1, 8000, 4, 0x11)), Data(4000)})},
        {"GSM 6.10", Riff({Fmt(Pcm(1, 8000, 8, 0x31)), Data(4000)})},
        {"MPEG", Riff({Fmt(Pcm(2, 44100, 16, 0x50)), Data(4000)})},
        {"MPEG layer 3", Riff({Fmt(Pcm(2, 44100, 16, 0x55)), Data(4000)})},
        {"extensible ADPCM", Riff({ExtensibleFmt(2, 48000, 16, 16, 2), Data(4000)})},
        {"extensible with an unknown sub-format", Riff({ExtensibleFmt(2, 48000, 16, 16, 0, unknownGuid), Data(4000)})},
        {"A-law of 16 bits a sample", Riff({Fmt(aLaw16), Data(4000)})},
        {"mu-law in frames of two bytes a channel", Riff({Fmt(muLawWideFrames), Data(4000)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMusicDataWave source;
        EXPECT_EQ(Open(source, c.bytes), MUSICDATA_ERR_BROKEN);
        source.SetRange(0, 100);
        EXPECT_EQ(Drain(source).status, MUSICDATA_ERR_SEQUENCE);
    }
}

// Sparse files: an A-law track whose data would play as 4 GiB or more is too
// large for the 32-bit sizes of the track record; one byte less plays.
TEST_F(WaveTest, CompandedDataPlayingAsFourGiBOrMoreIsTooLarge)
{
    struct Case {
        const char* name;
        uint32_t dataBytes;
        int32_t status;
    };
    const Case cases[] = {
        {"plays as 4 GiB less two bytes", 0x7FFFFFFFu, MUSICDATA_OK},
        {"plays as 4 GiB", 0x80000000u, MUSICDATA_ERR_TOO_LARGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = m_dir / "large.wav";
        const Bytes header = Riff({Fmt(Pcm(1, 8000, 8, 6)), {"data", {}, c.dataBytes}}, 38u + c.dataBytes);
        Write(header, "large.wav");
        std::filesystem::resize_file(path, header.size() + c.dataBytes);
        CMusicDataWave source;
        ASSERT_EQ(source.Init(path.u16string()), c.status);
        if (c.status == MUSICDATA_OK) {
            EXPECT_EQ(InfoOf(source).nDataSize, 2ull * c.dataBytes);
        }
        std::filesystem::remove(path);
    }
}
