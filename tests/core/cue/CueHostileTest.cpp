/*
 * Puts the cue source under two kinds of stress: sheets with random bytes changed, and a sheet
 * that names its two audio files hundreds of times. Both tests first write real WAVE and MP3 files
 * into the fixture's temporary folder, let CMusicDataCue parse sheets over them, then read the
 * tracks back and check them against positions worked out from the files' lengths. The second test
 * hands the source a factory, so that each probe made for a file adds to a map the test owns.
 */
#include <map>
#include <random>

#include "core/mp3/MusicDataMP3.h"
#include "core/wave/MusicDataWave.h"
#include "tests/core/cue/CueFixture.h"

using namespace cuetest;

// Damaged sheets never crash the source: each opens with ranges that lie in
// their files, or is refused as broken. A track's length counts its range,
// or for the last track of a file the rest of the file's audio.
TEST_F(CueTest, DamagedSheetsParseSafelyOrAreRefused)
{
    // Both numbers are needed because they differ by kind of file: 60 s of WAVE hold 60 x 75 =
    // 4500 units and end at 4501, while 3000 MP3 frames last 5877.55 units, which makes 5878
    // rounded up and an end of 5877.
    struct FileEnd {
        uint32_t audio;  // 1/75 s, rounded up
        int32_t end;     // the source's end position
    };
    const std::map<std::u16string, FileEnd> files = {
        {WriteFile("a.wav", WaveOfSeconds(60)).u16string(), {4500, 4501}},
        {WriteFile("b.mp3", Mp3OfFrames(3000)).u16string(), {5878, 5877}},  // 78.37 s
    };
    const std::string base =
        "\xEF\xBB\xBFREM x\nPERFORMER \"P q\"\nTITLE 'T'\nFILE \"a.wav\" WAVE\n TRACK 01 AUDIO\n  TITLE \"One\"\n"
        "  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 00 00:20:00\n  INDEX 01 00:21:00\n"
        "FILE 'b.mp3' WAVE\n TRACK 03 AUDIO\n  PERFORMER x\n  INDEX 01 00:10:00\n";
    const std::string alphabet = "\"' \t\r\n:0123456789\x00\xFF\xFE\xEF\x0A\x83";
    // The fixed seed and the bare generator, without a distribution whose results differ between
    // libraries, give the same damage on each run, so the round number in a failure leads back to
    // its sheet.
    std::mt19937 random(20240613);
    int opened = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text = base;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) {
            const size_t at = random() % text.size();
            text[at] = random() % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
        }
        CMusicDataCue sheet;
        const int32_t status = sheet.Init(WriteFile("s.cue", Bytes(text.begin(), text.end())).u16string());
        if (status != MUSICDATA_OK) {
            // The sheet and both audio files exist in every round, so a failure to open is no
            // valid outcome here, only a refusal of the content.
            EXPECT_EQ(status, MUSICDATA_ERR_BROKEN) << "round " << round;
            continue;
        }
        ++opened;
        const int32_t count = CountOf(sheet);
        ASSERT_GE(count, 0);
        ASSERT_LE(count, 100);
        for (int32_t i = 0; i < count; ++i) {
            const TrackInfo t = TrackOf(sheet, i);
            // A changed digit in a TRACK line can leave gaps in the numbering, and the records in
            // a gap have no file or range to check.
            if (t.nSourceType == 0)
                continue;
            ASSERT_GE(t.nStart, 0) << "round " << round;
            ASSERT_GE(t.nEnd, t.nStart) << "round " << round;
            ASSERT_EQ(files.count(t.strPath), 1u) << "round " << round;
            const FileEnd& file = files.at(t.strPath);
            ASSERT_LE(t.nEnd, file.end) << "round " << round;
            // In the undamaged sheet track 2 starts at 21 x 75 = 1575 and has 4500 - 1575 = 2925
            // units, not the 2927 positions from 1575 to 4501. Track 1 stops at 1499, before the
            // INDEX 00, and takes the other branch: 1499 - 0 + 1 = 1500.
            if (t.nEnd == file.end)
                ASSERT_EQ(t.nLength, file.audio - static_cast<uint32_t>(t.nStart)) << "round " << round;
            else
                ASSERT_EQ(t.nLength, static_cast<uint32_t>(t.nEnd - t.nStart + 1)) << "round " << round;
        }
    }
    // Without this, a parser that refused every sheet would skip the range checks and still pass.
    EXPECT_GT(opened, 50);
}

namespace {

// The sources a sheet describes its files with, counting the files they open.
class CountingProbe : public CMusicData {
public:
    CountingProbe(int32_t sourceType, std::map<std::u16string, int>& opened)
        : m_source(sourceType == SOURCE_WAVE ? std::unique_ptr<CMusicData>(std::make_unique<CMusicDataWave>())
                                             : std::make_unique<CMusicDataMP3>()),
          m_opened(opened)
    {
    }
    int32_t Init(const std::u16string& path) override
    {
        // Counted before the file is tried, so an open that fails counts as well.
        ++m_opened[path];
        return m_source->Init(path);
    }
    int32_t GetTrackInfo(int32_t index, TrackInfo* out) override { return m_source->GetTrackInfo(index, out); }

private:
    std::unique_ptr<CMusicData> m_source;
    std::map<std::u16string, int>& m_opened;
};

}  // namespace

// A sheet that names its files over and over, by bare name and by whole
// path, opens each once, and lists the same tracks as a sheet naming each
// file once.
TEST_F(CueTest, FilesNamedManyTimesAreOpenedOncePerSheet)
{
    const std::u16string mp3 = WriteFile("album.mp3", Mp3OfFrames(10000)).u16string();
    const std::u16string wav = WriteFile("intro.wav", WaveOfSeconds(10)).u16string();
    std::string many = "FILE intro.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"" + m_dir.Path().string() +
                       "/intro.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n";
    std::string once = "FILE intro.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n"
                       "FILE album.mp3 WAVE\n";
    for (int track = 3; track <= 60; ++track) {
        const std::string number = (track < 10 ? "0" : "") + std::to_string(track);
        const int seconds = 4 * track;
        const std::string index = "INDEX 01 0" + std::to_string(seconds / 60) + ":" +
                                  (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60) + ":00\n";
        // An even k writes the whole path and an odd one the bare name, so the two spellings
        // alternate and must be recognised as one file. The last of the 33 lines, k = 32, is the
        // one in force at the TRACK line.
        for (int k = 0; k < 33; ++k)
            many += k % 2 ? "FILE album.mp3 WAVE\n" : "FILE \"" + m_dir.Path().string() + "/album.mp3\" WAVE\n";
        many += "TRACK " + number + " AUDIO\n" + index;
        once += "TRACK " + number + " AUDIO\n" + index;
    }

    // Declared before the sheet so that it is destroyed after it: the factory and its probes hold
    // references to this map.
    std::map<std::u16string, int> opened;
    CMusicDataCue sheet([&opened](int32_t type) { return std::make_unique<CountingProbe>(type, opened); });
    ASSERT_EQ(Open(sheet, many, Encoding::Utf8, "many.cue"), MUSICDATA_OK);
    EXPECT_EQ(opened, (std::map<std::u16string, int>{{mp3, 1}, {wav, 1}}));

    CMusicDataCue plain;
    ASSERT_EQ(Open(plain, once, Encoding::Utf8, "once.cue"), MUSICDATA_OK);
    ASSERT_EQ(CountOf(sheet), 60);
    ASSERT_EQ(CountOf(plain), 60);
    for (int32_t i = 0; i < 60; ++i) {
        SCOPED_TRACE(i + 1);
        const TrackInfo a = TrackOf(sheet, i);
        const TrackInfo b = TrackOf(plain, i);
        EXPECT_EQ(a.strPath, b.strPath);
        EXPECT_EQ(a.strDisplayName, b.strDisplayName);
        EXPECT_EQ(a.nSourceType, b.nSourceType);
        EXPECT_EQ(a.nDataSize, b.nDataSize);
        EXPECT_EQ(a.wfx.nAvgBytesPerSec, b.wfx.nAvgBytesPerSec);
        EXPECT_EQ(RangeOf(a), RangeOf(b));
    }
    EXPECT_EQ(RangeOf(TrackOf(sheet, 1)), (Range{375, 751, 375}));
    // Track 60 starts at 4 x 60 = 240 s, which is 18000 units; the file's 19592 units leave 1592.
    EXPECT_EQ(RangeOf(TrackOf(sheet, 59)), (Range{18000, 19591, 1592}));

    // Each Init looks again: a file may have changed in between.
    ASSERT_EQ(Open(sheet, many, Encoding::Utf8, "many.cue"), MUSICDATA_OK);
    EXPECT_EQ(opened[mp3], 2);
}
