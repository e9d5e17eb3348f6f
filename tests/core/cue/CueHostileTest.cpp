#include <map>
#include <random>

#include "CueFixture.h"

using namespace cuetest;

// Damaged sheets never crash the source: each opens with ranges that lie in
// their files, or is refused as broken. A track's length counts its range,
// or for the last track of a file the rest of the file's audio.
TEST_F(CueTest, DamagedSheetsParseSafelyOrAreRefused)
{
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
            EXPECT_EQ(status, MUSICDATA_ERR_BROKEN) << "round " << round;
            continue;
        }
        ++opened;
        const int32_t count = CountOf(sheet);
        ASSERT_GE(count, 0);
        ASSERT_LE(count, 100);
        for (int32_t i = 0; i < count; ++i) {
            const TrackInfo t = TrackOf(sheet, i);
            if (t.nSourceType == 0)
                continue;
            ASSERT_GE(t.nStart, 0) << "round " << round;
            ASSERT_GE(t.nEnd, t.nStart) << "round " << round;
            ASSERT_EQ(files.count(t.strPath), 1u) << "round " << round;
            const FileEnd& file = files.at(t.strPath);
            ASSERT_LE(t.nEnd, file.end) << "round " << round;
            if (t.nEnd == file.end)
                ASSERT_EQ(t.nLength, file.audio - static_cast<uint32_t>(t.nStart)) << "round " << round;
            else
                ASSERT_EQ(t.nLength, static_cast<uint32_t>(t.nEnd - t.nStart + 1)) << "round " << round;
        }
    }
    EXPECT_GT(opened, 50);
}
