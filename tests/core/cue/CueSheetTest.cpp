/*
 * Checks what CMusicDataCue makes of a sheet: the range, file, title and artist of each track, and
 * the status of sheets it turns down. The tests write audio files of known length into the
 * fixture's folder, write a sheet beside them, call Init and then read the records back by index.
 * Positions are in units of 1/75 s, and a record's index is its track number less one, so gaps in
 * the numbering show up as empty records. Init has to come before the count and the records are
 * read, and each call of it replaces what the one before left.
 */
#include "tests/core/cue/CueFixture.h"

using namespace cuetest;

namespace {

// A sheet over one 300-second WAVE file: 22500 units of audio, and its
// source's end position 22501, where its last track ends.
class OneWaveFile : public CueTest {
protected:
    // Runs before each test body and writes into the folder that also receives sheet.cue, which is
    // why the sheets can use the bare name.
    void SetUp() override { WriteFile("album.wav", WaveOfSeconds(300)); }
};

}  // namespace

// Needs no files, since everything asked here is answered without a sheet. SetRange, Read and
// ReadAll report success but do nothing for a cue source, which lists tracks and delivers no audio
// itself.
TEST(CueSource, TypeTextsAndTheInterfaceItLeavesAlone)
{
    CMusicDataCue sheet;
    const MusicDataTypeInfo* type = sheet.GetTypeInfo();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->description, u"Cue Sheet");
    EXPECT_EQ(type->extension, u"cue");

    EXPECT_EQ(sheet.SetRange(1, 2), MUSICDATA_OK);
    uint8_t marker = 0;
    uint8_t* data = &marker;
    // An arbitrary value that must come back unchanged: Read and ReadAll return OK without setting
    // the size to 0 or moving the pointer.
    uint32_t size = 7;
    EXPECT_EQ(sheet.Read(&data, &size), MUSICDATA_OK);
    EXPECT_EQ(sheet.ReadAll(&data, &size), MUSICDATA_OK);
    EXPECT_EQ(data, &marker);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(sheet.GetTrackCount(nullptr), MUSICDATA_ERR_PARAM);
}

// A track ends one unit before the next number's INDEX 00, or before its INDEX 01 if it has no
// INDEX 00. If the next record is empty or there is none, the track ends at the source's end
// position and its length counts the audio that is left.
TEST_F(OneWaveFile, TracksEndBeforeTheNextTrackOrAtTheFilesEnd)
{
    struct Case {
        const char* what;
        std::string sheet;
        std::vector<Range> ranges;
    };
    // Stops after the second TRACK line, so that each case adds its own INDEX lines for track 2.
    const std::string head = "FILE \"album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n";
    // In the first case 03:00:00 is 180 x 75 = 13500, so track 1 covers 0 to 13499 and track 2 has
    // 22500 - 13500 = 9000 units. With an INDEX 00 at 02:58:00, which is 13350, track 1 stops at
    // 13349 and the two seconds up to 13500 belong to neither track. In the case with tracks 1, 2
    // and 4, track 2 runs to the file's end and so overlaps track 4, because only the record right
    // after it is looked at.
    const std::vector<Case> cases = {
        {"two tracks", head + "INDEX 01 03:00:00\n", {{0, 13499, 13500}, {13500, 22501, 9000}}},
        {"an INDEX 00 ends the track before it",
         head + "INDEX 00 02:58:00\nINDEX 01 03:00:00\n",
         {{0, 13349, 13350}, {13500, 22501, 9000}}},
        {"INDEX 00 at 00:00:00 counts as none",
         "FILE album.wav WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:10\nTRACK 02 AUDIO\n"
         "INDEX 00 00:00:00\nINDEX 01 01:00:00\n",
         {{10, 4499, 4490}, {4500, 22501, 18000}}},
        {"other lines change nothing",
         "REM GENRE Rock\nCATALOG 0000000000000\nFILE \"album.wav\" WAVE\n  TRACK 01 AUDIO\n    FLAGS DCP\n"
         "    ISRC ABCDE1234567\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n"
         "    INDEX 01 03:00:00\n    POSTGAP 00:01:00\n",
         {{0, 13499, 13500}, {13500, 22501, 9000}}},
        {"CR LF lines and keywords in any case",
         "file \"album.wav\" wave\r\ntrack 01 audio\r\nindex 01 00:00:00\r\nTrack 02 Audio\r\nIndex 01 03:00:00\r\n",
         {{0, 13499, 13500}, {13500, 22501, 9000}}},
        {"numbers 1, 2 and 4: track 3 is an empty record",
         head + "INDEX 01 01:00:00\nTRACK 04 AUDIO\nINDEX 01 02:00:00\n",
         {{0, 4499, 4500}, {4500, 22501, 18000}, {0, 0, 0}, {9000, 22501, 13500}}},
        {"TRACK lines out of number order", "FILE album.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 03:00:00\nTRACK 01 AUDIO\n"
         "INDEX 01 00:00:00\n", {{0, 13499, 13500}, {13500, 22501, 9000}}},
        {"a last TRACK 00 neither counts nor lowers the count",
         head + "INDEX 01 03:00:00\nTRACK 00 AUDIO\nINDEX 01 04:00:00\n",
         {{0, 13499, 13500}, {13500, 22501, 9000}}},
        {"tracks past 100 are ignored",
         "FILE album.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 101 AUDIO\nINDEX 07 01:00:00\n",
         {{0, 22501, 22500}}},
        {"an empty sheet has no tracks", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMusicDataCue sheet;
        ASSERT_EQ(Open(sheet, c.sheet), MUSICDATA_OK);
        // The count is the highest track number in use, not the number of TRACK lines: tracks 1, 2
        // and 4 give four records.
        ASSERT_EQ(CountOf(sheet), static_cast<int32_t>(c.ranges.size()));
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            const TrackInfo t = TrackOf(sheet, static_cast<int32_t>(i));
            EXPECT_EQ(RangeOf(t), c.ranges[i]) << "track " << i + 1;
            // A length of 0 in the table marks a number the sheet skips; its record must hold no
            // source type, path or title.
            if (c.ranges[i].length == 0) {
                EXPECT_EQ(t.nSourceType, 0);
                EXPECT_EQ(t.strPath, u"");
                EXPECT_EQ(t.strTitle, u"");
            } else {
                EXPECT_EQ(t.nSourceType, SOURCE_WAVE);
            }
        }
    }
}

// Covers where a record's texts come from: the track's own lines first, then the PERFORMER above
// the first TRACK for the artist, and a made-up name for the title. The album's TITLE is never
// used as a track title.
TEST_F(OneWaveFile, TrackRecordsCarryTheFileTitlesAndArtists)
{
    CMusicDataCue sheet;
    ASSERT_EQ(Open(sheet, "TITLE \"The Album\"\nPERFORMER \"Band Name\"\nFILE \"album.wav\" WAVE\n"
                          "TRACK 01 AUDIO\nTITLE \"First Song\"\nINDEX 01 00:00:00\n"
                          "TRACK 02 AUDIO\nPERFORMER Guest Star\nTITLE Two Words\nINDEX 01 01:00:00\n"
                          "TRACK 07 AUDIO\nINDEX 01 02:00:00\n"),
              MUSICDATA_OK);
    // Only three TRACK lines, but the last is number 7, so records 3 to 6 exist and are empty.
    ASSERT_EQ(CountOf(sheet), 7);
    const TrackInfo first = TrackOf(sheet, 0);
    EXPECT_EQ(first.strPath, (m_dir / "album.wav").u16string());
    EXPECT_EQ(first.strDisplayName, u"album.wav");
    EXPECT_EQ(first.nSourceType, SOURCE_WAVE);
    EXPECT_EQ(first.strFormatName, u"WAVE");
    // The size is that of the whole file's audio, not of the track: 300 s x 100 bytes.
    EXPECT_EQ(first.nDataSize, 30000u);
    EXPECT_EQ(first.wfx.nSamplesPerSec, 100u);
    EXPECT_EQ(first.wfx.nBlockAlign, 1);
    EXPECT_EQ(first.strTitle, u"First Song");
    EXPECT_EQ(first.strArtist, u"Band Name");

    const TrackInfo second = TrackOf(sheet, 1);
    EXPECT_EQ(second.strTitle, u"Two");  // unquoted: only the first word
    EXPECT_EQ(second.strArtist, u"Guest");

    const TrackInfo seventh = TrackOf(sheet, 6);
    // The number in the made-up title keeps two digits.
    EXPECT_EQ(seventh.strTitle, u"Track 07");
    EXPECT_EQ(seventh.strArtist, u"Band Name");
    // Track 2 is followed by an empty record: it runs to the file's end.
    EXPECT_EQ(RangeOf(second), (Range{4500, 22501, 18000}));

    TrackInfo out;
    // Set by the caller and expected to survive: a refused call leaves the record untouched, and a
    // successful one fills in the rest but keeps this flag.
    out.bFailed = 1;
    out.strTitle = u"kept";
    // One below the first index, the first one past the seven records, and one far past them.
    for (const int32_t index : {-1, 7, 100}) {
        EXPECT_EQ(sheet.GetTrackInfo(index, &out), MUSICDATA_ERR_PARAM);
        EXPECT_EQ(out.strTitle, u"kept");
    }
    EXPECT_EQ(sheet.GetTrackInfo(0, nullptr), MUSICDATA_ERR_PARAM);
    ASSERT_EQ(sheet.GetTrackInfo(0, &out), MUSICDATA_OK);
    EXPECT_EQ(out.bFailed, 1);
    EXPECT_EQ(out.strTitle, u"First Song");
}

// The end of a track depends on its own file: track 1 is followed by a track in another file and
// therefore runs to the end of one.wav, while track 2 stops before track 3 in the same file.
TEST_F(CueTest, TracksOverSeveralWaveAndMp3Files)
{
    WriteFile("one.wav", WaveOfSeconds(10));      // 750 units; the source ends at 751
    WriteFile("two.mp3", Mp3OfFrames(10000));     // 261.22 s: 19592 units rounded up; the source ends at 19591
    CMusicDataCue sheet;
    ASSERT_EQ(Open(sheet, "FILE one.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                          "FILE \"two.mp3\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
                          "TRACK 03 AUDIO\nINDEX 00 01:00:00\nINDEX 01 01:00:10\n"),
              MUSICDATA_OK);
    ASSERT_EQ(CountOf(sheet), 3);
    const TrackInfo one = TrackOf(sheet, 0);
    EXPECT_EQ(RangeOf(one), (Range{0, 751, 750}));
    EXPECT_EQ(one.nSourceType, SOURCE_WAVE);

    const TrackInfo two = TrackOf(sheet, 1);
    EXPECT_EQ(RangeOf(two), (Range{0, 4499, 4500}));
    EXPECT_EQ(two.nSourceType, SOURCE_MP3);
    EXPECT_EQ(two.strFormatName, u"MP3");
    EXPECT_EQ(two.strPath, (m_dir / "two.mp3").u16string());
    EXPECT_EQ(two.strDisplayName, u"two.mp3");
    // The size of the decoded audio, not of the MP3 file: 10000 frames x 1152 samples x 4 bytes.
    EXPECT_EQ(two.nDataSize, 46080000u);
    EXPECT_EQ(two.wfx.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(two.wfx.wBitsPerSample, 16);
    EXPECT_EQ(two.wfx.nAvgBytesPerSec, 176400u);
    // 01:00:10 is 60 x 75 + 10 = 4510, and 19592 - 4510 leaves 15082. The INDEX 00 at 4500 ends
    // track 2 but does not move this start.
    EXPECT_EQ(RangeOf(TrackOf(sheet, 2)), (Range{4510, 19591, 15082}));
}

// One fault in a line, a file or an order of times makes Init refuse the whole sheet, and no track
// read before the fault stays behind.
TEST_F(OneWaveFile, RefusedSheets)
{
    // These three exist, so the sheets that name them are refused for the kind or content of the
    // file and not because it is missing.
    WriteFile("song.flac", {1, 2, 3});
    WriteFile("notreally.wav", {1, 2, 3});
    WriteFile("notreally.mp3", {0, 1, 2, 3});
    struct Case {
        const char* what;
        std::string sheet;
    };
    const std::string track = "FILE album.wav WAVE\nTRACK 01 AUDIO\n";
    // The FILE cases have no TRACK line: a file that cannot be used is refused even if no track
    // needs it. The order cases are those where a track would end before it starts; two tracks at
    // 02:00:00, for example, would give the first a start of 9000 and an end of 8999. Starts may
    // lie from 0 to 22499, so 05:00:00, which is 22500, is already too late, although a range may
    // end at 22501.
    const std::vector<Case> cases = {
        {"a FLAC file", "FILE song.flac WAVE\n"},
        {"type MP3", "FILE album.mp3 MP3\n"},
        {"type WAVE on a name without extension", "FILE album WAVE\n"},
        {"FILE with two tokens", "FILE album.wav\n"},
        {"FILE with four tokens", "FILE album.wav WAVE x\n"},
        {"a missing file", "FILE missing.wav WAVE\n"},
        {"a WAVE file that is none", "FILE notreally.wav WAVE\n"},
        {"an MP3 file that is none", "FILE notreally.mp3 WAVE\n"},
        {"a data track", "FILE album.wav WAVE\nTRACK 01 MODE1/2352\n"},
        {"TRACK with two tokens", "FILE album.wav WAVE\nTRACK 01\n"},
        {"INDEX 02", track + "INDEX 01 00:00:00\nINDEX 02 00:10:00\n"},
        {"INDEX with two tokens", track + "INDEX 01\n"},
        {"PERFORMER alone", "PERFORMER\n"},
        {"TITLE alone", track + "TITLE\n"},
        {"a TRACK before any FILE", "TRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE album.wav WAVE\n"},
        {"starts out of order", track + "INDEX 01 02:00:00\nTRACK 02 AUDIO\nINDEX 01 01:00:00\n"},
        {"two tracks at one time", track + "INDEX 01 02:00:00\nTRACK 02 AUDIO\nINDEX 01 02:00:00\n"},
        {"an INDEX 00 before the start of the track before",
         track + "INDEX 01 02:00:00\nTRACK 02 AUDIO\nINDEX 00 01:00:00\nINDEX 01 03:00:00\n"},
        {"INDEX 00 after INDEX 01", track + "INDEX 00 01:00:00\nINDEX 01 00:30:00\n"},
        {"a start past the file's end", track + "INDEX 01 06:00:00\n"},
        {"a start at the end of the file's audio", track + "INDEX 01 05:00:00\n"},
        {"a start at the source's end position", track + "INDEX 01 05:00:01\n"},
        {"a track after a start past the end", track + "INDEX 01 10:00:00\nTRACK 02 AUDIO\nINDEX 01 11:00:00\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMusicDataCue sheet;
        EXPECT_EQ(Open(sheet, c.sheet), MUSICDATA_ERR_BROKEN);
        EXPECT_EQ(CountOf(sheet), 0);
    }
    // The last unit of the file's audio is still a start.
    CMusicDataCue sheet;
    // 04:59:74 is 299 x 75 + 74 = 22499, which leaves 22500 - 22499 = 1 unit.
    EXPECT_EQ(Open(sheet, track + "INDEX 01 04:59:74\n"), MUSICDATA_OK);
    EXPECT_EQ(RangeOf(TrackOf(sheet, 0)), (Range{22499, 22501, 1}));
}

// A missing sheet, a folder and an empty path count as not opened, which callers can tell from a
// sheet that was read and found broken.
TEST_F(CueTest, SheetsThatCannotBeOpened)
{
    CMusicDataCue sheet;
    EXPECT_EQ(sheet.Init((m_dir / "missing.cue").u16string()), MUSICDATA_ERR_OPEN);
    EXPECT_EQ(sheet.Init(m_dir.Path().u16string()), MUSICDATA_ERR_OPEN);
    EXPECT_EQ(sheet.Init(u""), MUSICDATA_ERR_OPEN);
}

// The same sheet in every encoding gives the same tracks; the names and
// titles carry characters outside ASCII, and the file's name ends in a byte
// 0x5C in code page 932.
TEST_F(CueTest, EveryEncodingReadsTheSameSheet)
{
    WriteFile("\xE8\xA1\xA8.wav", WaveOfSeconds(10));  // 表.wav
    const std::string text =
        "PERFORMER \"\xE6\xAD\x8C\xE6\x89\x8B\"\r\n"                                  // 歌手
        "FILE \"\xE8\xA1\xA8.wav\" WAVE\r\n"                                          // 表.wav
        "  TRACK 01 AUDIO\r\n    TITLE \"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\"\r\n"  // テスト
        "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:05:00\r\n";
    // The same text in code page 932.
    const std::string cp932 =
        "PERFORMER \"\x89\xCC\x8E\xE8\"\r\nFILE \"\x95\x5C.wav\" WAVE\r\n"
        "  TRACK 01 AUDIO\r\n    TITLE \"\x83\x65\x83\x58\x83\x67\"\r\n"
        "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:05:00\r\n";

    struct Case {
        const char* what;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"UTF-8", Encode(text, Encoding::Utf8)},
        {"UTF-8 with mark", Encode(text, Encoding::Utf8Bom)},
        {"code page 932", Bytes(cp932.begin(), cp932.end())},
        {"UTF-16 LE", Encode(text, Encoding::Utf16Le)},
        {"UTF-16 BE", Encode(text, Encoding::Utf16Be)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMusicDataCue sheet;
        // Calls Init directly because the cases hold finished bytes, and Open would encode them
        // again.
        ASSERT_EQ(sheet.Init(WriteFile("sheet.cue", c.bytes).u16string()), MUSICDATA_OK);
        ASSERT_EQ(CountOf(sheet), 2);
        const TrackInfo first = TrackOf(sheet, 0);
        EXPECT_EQ(first.strPath, m_dir.Path().u16string() + u"/\u8868.wav");
        // Splitting the path at a byte 0x5C, a backslash in ASCII, would leave only .wav in the
        // code page 932 case.
        EXPECT_EQ(first.strDisplayName, u"\u8868.wav");
        EXPECT_EQ(first.strTitle, u"\u30C6\u30B9\u30C8");
        EXPECT_EQ(first.strArtist, u"\u6B4C\u624B");
        EXPECT_EQ(RangeOf(first), (Range{0, 374, 375}));
        EXPECT_EQ(TrackOf(sheet, 1).strTitle, u"Track 02");
    }
}

// A big-endian sheet is split at the unit 0x000A, never at a byte 0x0A
// inside another character.
TEST_F(CueTest, BigEndianLinesSplitOnlyAtTheLineFeedUnit)
{
    WriteFile("a.wav", WaveOfSeconds(10));
    // U+010A and U+0A0A hold a byte 0x0A; U+0D0A one of 0x0D and one of 0x0A.
    const std::string text = "FILE a.wav WAVE\nTRACK 01 AUDIO\nTITLE \"\xC4\x8A \xE0\xA8\x8A \xE0\xB4\x8A\"\n"
                             "PERFORMER \xC4\x8A\nINDEX 01 00:00:00\n";
    CMusicDataCue sheet;
    ASSERT_EQ(Open(sheet, text, Encoding::Utf16Be), MUSICDATA_OK);
    ASSERT_EQ(CountOf(sheet), 1);
    // In big-endian order U+0D0A is the bytes 0D 0A, so a search by bytes would see a line end in
    // the middle of the title.
    EXPECT_EQ(TrackOf(sheet, 0).strTitle, u"\u010A \u0A0A \u0D0A");
    // This character stands right before the line feed, giving the bytes 01 0A 00 0A; only the
    // second pair ends the line.
    EXPECT_EQ(TrackOf(sheet, 0).strArtist, u"\u010A");
}

// Titles and paths of any length arrive whole.
TEST_F(CueTest, LongPathsAndTitlesAreNeverCut)
{
    // The folders and the name add up to 526 characters below the temporary folder, while each
    // part on its own stays short enough for common file systems.
    const std::string dirs = std::string(200, 'd') + "/" + std::string(200, 'e');
    const std::string name = std::string(120, 'n') + ".wav";
    WriteFile(dirs + "/" + name, WaveOfSeconds(2));
    const std::string title(3000, 't');
    CMusicDataCue sheet;
    ASSERT_EQ(Open(sheet, "FILE \"" + dirs + "/" + name + "\" WAVE\nTRACK 01 AUDIO\nTITLE \"" + title +
                              "\"\nINDEX 01 00:00:00\n"),
              MUSICDATA_OK);
    const TrackInfo t = TrackOf(sheet, 0);
    const std::u16string want = (m_dir / dirs / name).u16string();
    // Checks the test's own premise, that the path really is longer than 520 characters, before
    // comparing it.
    ASSERT_GT(want.size(), 520u);
    EXPECT_EQ(t.strPath, want);
    EXPECT_EQ(t.strDisplayName, std::u16string(name.begin(), name.end()));
    EXPECT_EQ(t.strTitle.size(), title.size());
}

// A bare name and a relative path are found from the sheet's folder, an
// absolute path as it stands.
TEST_F(CueTest, FileNamesAreFoundFromTheSheetsFolder)
{
    WriteFile("sheets/a.wav", WaveOfSeconds(1));
    WriteFile("sheets/sub/b.wav", WaveOfSeconds(2));
    const auto elsewhere = WriteFile("other/c.wav", WaveOfSeconds(3));
    CMusicDataCue sheet;
    ASSERT_EQ(Open(sheet,
                   "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                   "FILE sub/b.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
                   "FILE \"" + elsewhere.string() + "\" WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
                   Encoding::Utf8, "sheets/sheet.cue"),
              MUSICDATA_OK);
    ASSERT_EQ(CountOf(sheet), 3);
    const std::u16string folder = (m_dir / "sheets").u16string() + u"/";
    EXPECT_EQ(TrackOf(sheet, 0).strPath, folder + u"a.wav");
    EXPECT_EQ(TrackOf(sheet, 1).strPath, folder + u"sub/b.wav");
    EXPECT_EQ(TrackOf(sheet, 1).strDisplayName, u"b.wav");
    EXPECT_EQ(TrackOf(sheet, 2).strPath, elsewhere.u16string());
    // Three seconds are 225 units, and the end of a WAVE source lies one above that.
    EXPECT_EQ(RangeOf(TrackOf(sheet, 2)), (Range{0, 226, 225}));
}

// A second Init starts from nothing.
TEST_F(OneWaveFile, ASecondSheetForgetsTheFirst)
{
    CMusicDataCue sheet;
    ASSERT_EQ(Open(sheet, "PERFORMER P\nFILE album.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                          "TRACK 02 AUDIO\nINDEX 01 01:00:00\n"),
              MUSICDATA_OK);
    // This sheet has fewer tracks and no PERFORMER, so a track or artist kept from the first one
    // would show below.
    ASSERT_EQ(Open(sheet, "FILE album.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"), MUSICDATA_OK);
    ASSERT_EQ(CountOf(sheet), 1);
    EXPECT_EQ(TrackOf(sheet, 0).strArtist, u"");
    EXPECT_EQ(RangeOf(TrackOf(sheet, 0)), (Range{0, 22501, 22500}));
    // A TRACK without a FILE is refused even though this object has just used album.wav, and the
    // failed Init also drops the track it held.
    EXPECT_EQ(Open(sheet, "TRACK 01 AUDIO\n"), MUSICDATA_ERR_BROKEN);
    EXPECT_EQ(CountOf(sheet), 0);
}
