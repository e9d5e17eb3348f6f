#include <cstdlib>
#include <map>

#include "core/play/MusicDataSlot.h"
#include "core/play/PlaylistEntries.h"
#include "tests/core/cue/CueFixture.h"
#include "tests/support/SourceDrain.h"
#include "tests/support/WaveWriter.h"

using namespace cuetest;

namespace {

constexpr uint32_t kPositionsPerSecond = 75;

// Sample bytes that tell where they lie: byte i of a file's data, each file
// its own series.
uint8_t PatternByte(uint64_t seed, uint64_t i)
{
    const uint64_t h = (seed * 0x100000001B3ull + i + 1) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint8_t>(h >> 56);
}

// A canonical 16-bit stereo WAVE file of frames sample frames.
Bytes WaveOfFrames(uint32_t rate, uint32_t frames, uint64_t seed, Bytes& data)
{
    data.resize(uint64_t{frames} * 4);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = PatternByte(seed, i);
    return testsupport::MakeWave(data, rate, 2, 16);
}

// What a source delivers for a range, opened as the play thread opens an
// entry: a source of the entry's type, Init, SetRange, Read to the end.
testsupport::Drained PlayRange(int32_t sourceType, const std::u16string& path, uint32_t start, uint32_t end,
                               TrackInfo* file = nullptr)
{
    const std::unique_ptr<CMusicData> source = CreateMusicDataSource(sourceType, path);
    if (source == nullptr || source->Init(path) != MUSICDATA_OK) {
        ADD_FAILURE() << "the source does not open";
        return {};
    }
    if (file != nullptr)
        *file = testsupport::InfoOf(*source);
    EXPECT_EQ(source->SetRange(start, end), MUSICDATA_OK);
    testsupport::Drained d = testsupport::Drain(*source);
    EXPECT_EQ(d.status, MUSICDATA_END_OF_DATA);
    return d;
}

enum class Format { Wave, Mp3 };

// One audio file of a sheet: its name, its length in seconds (never whole
// seconds, nor whole 1/75 s) and the starts of its tracks.
struct AudioFile {
    std::string name;
    double seconds;
    std::vector<std::string> starts;
};

struct Case {
    const char* what;
    Format format;
    uint32_t rate;
    std::vector<AudioFile> files;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.what;
}

class CueTrackAudio : public CueTest, public ::testing::WithParamInterface<Case> {
protected:
    // Writes the file and returns every sample of it: the WAVE data as
    // written, the MP3 source's own decode of the whole stream.
    Bytes MakeFile(const Case& c, size_t index)
    {
        const AudioFile& f = c.files[index];
        const auto frames = static_cast<uint32_t>(f.seconds * c.rate + 0.5);
        EXPECT_NE(uint64_t{frames} * kPositionsPerSecond % c.rate, 0u) << f.name << " is whole 1/75 s long";
        if (c.format == Format::Wave) {
            Bytes data;
            WriteFile(f.name, WaveOfFrames(c.rate, frames, index + 1, data));
            return data;
        }
        // A sweep, a different one in each file, encoded by lame.
        const auto wav = m_dir / (f.name + ".wav");
        const auto mp3 = m_dir / f.name;
        const std::string command = "sox -n -r " + std::to_string(c.rate) + " -c 2 -b 16 '" + wav.string() +
                                    "' synth " + std::to_string(f.seconds) + " sine " +
                                    std::to_string(200 * (index + 1)) + "-3000 vol 0.5 && lame --quiet -b 128 '" +
                                    wav.string() + "' '" + mp3.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        // A range far past the source's own end leaves it nothing to cut.
        CMusicDataMP3 probe;
        EXPECT_EQ(probe.Init(mp3.u16string()), MUSICDATA_OK);
        const auto end = static_cast<uint32_t>(testsupport::InfoOf(probe).nEnd) + 60 * kPositionsPerSecond;
        const Bytes whole = PlayRange(SOURCE_MP3, mp3.u16string(), 0, end).bytes;
        // The decode holds the whole tone lame was given, and more.
        EXPECT_GE(whole.size(), uint64_t{frames} * 4) << f.name;
        return whole;
    }

    std::string Sheet(const Case& c) const
    {
        std::string sheet = "TITLE \"An Album\"\n";
        int number = 0;
        for (const AudioFile& f : c.files) {
            sheet += "FILE \"" + f.name + "\" WAVE\n";
            for (const std::string& start : f.starts) {
                ++number;
                sheet += "  TRACK " + std::string(number < 10 ? "0" : "") + std::to_string(number) +
                         " AUDIO\n    INDEX 01 " + start + "\n";
            }
        }
        return sheet;
    }
};

}  // namespace

// Every track, played as the play thread plays a play-list entry, delivers
// its part of its file: the tracks of a file together are the whole file,
// every sample once and in order, up to its last sample frame. Each entry's
// length is what it plays, within 1/75 s.
TEST_P(CueTrackAudio, TracksTogetherPlayEverySampleOfTheirFilesOnce)
{
    const Case& c = GetParam();
    const mp3test::GaplessSetting gapless(false);
    std::map<std::u16string, Bytes> whole;
    size_t tracks = 0;
    for (size_t i = 0; i < c.files.size(); ++i) {
        whole[(m_dir / c.files[i].name).u16string()] = MakeFile(c, i);
        tracks += c.files[i].starts.size();
    }
    const std::filesystem::path sheet = WriteFile("album.cue", Encode(Sheet(c), Encoding::Utf8));

    int32_t status = MUSICDATA_ERR_SEQUENCE;
    const std::vector<TrackInfo> entries = PlaylistEntriesFor(sheet.u16string(), &status);
    ASSERT_EQ(status, MUSICDATA_OK);
    ASSERT_EQ(entries.size(), tracks);

    std::map<std::u16string, Bytes> played;
    for (size_t k = 0; k < entries.size(); ++k) {
        const TrackInfo& t = entries[k];
        SCOPED_TRACE(::testing::Message() << "track " << k + 1 << " " << t.nStart << ".." << t.nEnd);
        ASSERT_EQ(t.nSourceType, c.format == Format::Wave ? SOURCE_WAVE : SOURCE_MP3);
        ASSERT_EQ(whole.count(t.strPath), 1u);
        TrackInfo file;
        const testsupport::Drained d =
            PlayRange(t.nSourceType, t.strPath, static_cast<uint32_t>(t.nStart), static_cast<uint32_t>(t.nEnd), &file);
        Bytes& so = played[t.strPath];
        so.insert(so.end(), d.bytes.begin(), d.bytes.end());

        // Its length: what it plays, to within 1/75 s. An MP3 source counts
        // the frames of its Xing header, and its decode holds the silent
        // Info frame as well: 1152 samples more, under 2/75 s.
        const double played75 = static_cast<double>(d.bytes.size()) / 4.0 * kPositionsPerSecond / c.rate;
        EXPECT_NEAR(t.nLength, played75, c.format == Format::Wave ? 1.0 : 3.0);
        const bool last = k + 1 == entries.size() || entries[k + 1].strPath != t.strPath;
        if (last) {
            // A WAVE file's samples are its data: its length is known to the
            // frame, and the last track holds the rest, rounded up.
            if (c.format == Format::Wave) {
                const uint64_t frames = whole[t.strPath].size() / 4;
                const auto fileLength = static_cast<uint32_t>((frames * kPositionsPerSecond + c.rate - 1) / c.rate);
                EXPECT_EQ(t.nLength, fileLength - static_cast<uint32_t>(t.nStart));
            }
            // The source's own end of the file, as its whole-file entry has it.
            EXPECT_EQ(t.nEnd, file.nEnd);
        } else {
            EXPECT_EQ(t.nLength, static_cast<uint32_t>(entries[k + 1].nStart - t.nStart));
            EXPECT_EQ(t.nEnd, entries[k + 1].nStart - 1);
        }
    }
    for (const auto& [path, bytes] : whole) {
        SCOPED_TRACE(platform::Utf16ToUtf8(path));
        const Bytes& got = played[path];
        EXPECT_EQ(got.size(), bytes.size());
        EXPECT_TRUE(got == bytes) << "the tracks differ from the file";
    }
}

namespace {

// 8000 frames a second: 1/75 s is no whole number of frames.
const Case kCases[] = {
    {"WaveOneFile", Format::Wave, 8000, {{"album.wav", 2.37, {"00:00:00", "00:00:40", "00:01:21", "00:02:00"}}}},
    {"WaveFilePerTrack", Format::Wave, 44100,
     {{"one.wav", 1.37, {"00:00:00"}}, {"two.wav", 0.53, {"00:00:00"}}, {"three.wav", 2.11, {"00:00:00"}}}},
    {"Mp3OneFile", Format::Mp3, 44100, {{"album.mp3", 2.37, {"00:00:00", "00:00:40", "00:01:21", "00:02:00"}}}},
    {"Mp3FilePerTrack", Format::Mp3, 44100,
     {{"one.mp3", 1.37, {"00:00:00"}}, {"two.mp3", 0.53, {"00:00:00"}}, {"three.mp3", 2.11, {"00:00:00"}}}},
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.what;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(WaveAndMp3, CueTrackAudio, ::testing::ValuesIn(kCases), CaseName);
