/*
 * Checks how play lists are saved from the store to a file and read back into it. Lists come
 * either from entries added to the store or from bytes written straight into a temporary folder,
 * and the results are compared as bytes, as entries, or as counts and reasons for what was left
 * out. Reading looks at the audio file behind an entry, so tests that expect entries to be kept
 * first write real wave files. Tests of failing saves change folder permissions, a signal action
 * or a process limit, and put them back before they check the outcome.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <optional>
#include <system_error>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/playlist/PlaylistStore.h"
#include "core/playlistfile/PlaylistFile.h"
#include "platform/text/TextConvert.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaveWriter.h"

namespace {

using testsupport::TempDir;

// Saved lists are UTF-8 while the store holds UTF-16, so the tests convert wherever they compare
// file bytes with entries.
std::string Utf8(std::u16string_view s)
{
    return platform::Utf16ToUtf8(s);
}

std::u16string Wide(std::string_view s)
{
    return platform::Utf8ToUtf16(s);
}

class PlaylistFileTest : public ::testing::Test {
protected:
    // The store is global and outlives a test, so it is emptied before and after each one; the
    // temporary folder belongs to the fixture object and is new for each test.
    void SetUp() override { ClearPlaylist(); }
    void TearDown() override { ClearPlaylist(); }

    // Returns the full path as the store holds it. At 75 positions to the second, the default two
    // seconds give the 150 that Entry uses as its default end.
    std::u16string WaveFile(const std::string& name, uint32_t seconds = 2)
    {
        return Wide(m_dir.Write(name, testsupport::MakeSilentWave(seconds)).string());
    }

    // Builds a record without looking at the file, so the path need not exist. The length is
    // derived from the range, and an end below the start would wrap to a huge unsigned length.
    static TrackInfo Entry(const std::u16string& path, std::u16string title, std::u16string artist, int32_t start = 0,
                           int32_t end = 150)
    {
        TrackInfo t;
        t.strPath = path;
        t.nSourceType = SOURCE_WAVE;
        t.strTitle = std::move(title);
        t.strArtist = std::move(artist);
        t.nLength = static_cast<uint32_t>(end - start);
        t.nStart = start;
        t.nEnd = end;
        return t;
    }

    std::filesystem::path WriteText(const std::string& name, const std::string& bytes)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller opens it.
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return m_dir / name;
    }

    // Reads a file into the empty store; the entries read, in order.
    std::vector<TrackInfo> Read(const std::filesystem::path& path, PlaylistReadResult* result = nullptr)
    {
        ClearPlaylist();
        std::vector<int> indexes;
        // The callback must report each kept entry once, with its index in the list. The indexes
        // are compared below with 0, 1, 2 and so on, which also shows that left-out entries use up
        // no index.
        EXPECT_TRUE(ReadPlaylistFile(path, [&](const TrackInfo&, int index) { indexes.push_back(index); }, result));
        std::vector<TrackInfo> entries;
        std::vector<int> expectedIndexes;
        for (int i = 0; i < PlaylistSize(); ++i) {
            TrackInfo t;
            GetPlaylistEntry(i, t);
            entries.push_back(t);
            expectedIndexes.push_back(i);
        }
        EXPECT_EQ(indexes, expectedIndexes);
        return entries;
    }

    TempDir m_dir;
};

TEST_F(PlaylistFileTest, TextsRoundTripWithTheirQuotesAndWithoutLineBreaks)
{
    struct Case {
        std::u16string title;
        std::string written;  // the title field as written
        std::u16string read;
    };
    // A quote inside a text is doubled and the whole text is quoted, so a title of one quote is
    // written as four. Each line break character becomes one space, so \r\n leaves two; this
    // change is lasting, and the title reads back with the spaces.
    const std::vector<Case> cases{
        {u"Say \"hi\"", "\"Say \"\"hi\"\"\"", u"Say \"hi\""},
        {u"", "\"\"", u""},
        {u"\"", "\"\"\"\"", u"\""},
        {u"\"\"", "\"\"\"\"\"\"", u"\"\""},
        {u"two\r\nlines", "\"two  lines\"", u"two  lines"},
        {u"Fjordlys \u00e5 natt", "\"Fjordlys \xc3\xa5 natt\"", u"Fjordlys \u00e5 natt"},
    };
    // A comma and quotes in the file name make the path field depend on quoting as well.
    const std::u16string path = WaveFile("a, \"b\".wav");
    for (const Case& c : cases)
        AddPlaylistEntry(Entry(path, c.title, u"Artist\nName"));
    const std::filesystem::path file = m_dir / "list.ppl";
    ASSERT_TRUE(WritePlaylistFile(file));
    // Adding the entries set the flag; the successful save clears it.
    EXPECT_EQ(g_bPlaylistModified.load(), 0);

    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    const std::string quotedPath = "\"" + Utf8(QuotePlaylistField(path)) + "\"";
    // Starts after the three bytes of the byte-order mark.
    size_t at = 3;
    for (const Case& c : cases) {
        // The fields are path, source type, title, artist, length, start and end. Only the texts
        // are quoted, and the single line break in the artist has become one space.
        const std::string line = quotedPath + ",2," + c.written + ",\"Artist Name\",150,0,150\r\n";
        EXPECT_EQ(bytes.substr(at, line.size()), line);
        at += line.size();
    }
    // Nothing may follow the last line.
    EXPECT_EQ(at, bytes.size());

    const std::vector<TrackInfo> read = Read(file);
    ASSERT_EQ(read.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(read[i].strTitle, cases[i].read);
        EXPECT_EQ(read[i].strArtist, u"Artist Name");
        EXPECT_EQ(read[i].strPath, path);
        // The display name, format name and sample rate are not in the saved line; they have to be
        // found again from the path and the wave file.
        EXPECT_EQ(read[i].strDisplayName, u"a, \"b\".wav");
        EXPECT_EQ(read[i].strFormatName, u"WAVE");
        EXPECT_EQ(read[i].wfx.nSamplesPerSec, 8000u);
        EXPECT_EQ(read[i].nLength, 150u);
        EXPECT_EQ(read[i].bFailed, 0);
    }
    EXPECT_EQ(g_bPlaylistModified.load(), 0);
}

TEST_F(PlaylistFileTest, EmptyListIsTheByteOrderMarkAlone)
{
    const std::filesystem::path file = m_dir / "empty.ppl";
    // Set by hand, since an empty list has no added entry that would set it.
    g_bPlaylistModified = 1;
    ASSERT_TRUE(WritePlaylistFile(file));
    // An empty list still has three bytes, which tells it apart from a file cut down to nothing.
    EXPECT_EQ(testsupport::ReadFileBytes(file), (std::vector<uint8_t>{0xEF, 0xBB, 0xBF}));
    g_bPlaylistModified = 1;
    EXPECT_TRUE(Read(file).empty());
    EXPECT_EQ(g_bPlaylistModified.load(), 0);
}

TEST_F(PlaylistFileTest, LinesSplitIntoSevenFieldsOrNone)
{
    struct Case {
        const char16_t* line;
        std::optional<std::vector<std::u16string>> fields;
    };
    using F = std::vector<std::u16string>;
    // An empty field without quotes is dropped, so the second line still yields seven fields. An
    // empty text is written as a pair of quotes, and that does count as a field.
    const std::vector<Case> cases{
        {u"\"p\",2,\"t\",\"a\",1,2,3", F{u"p", u"2", u"t", u"a", u"1", u"2", u"3"}},
        {u"\"p\",2,,\"t\",\"a\",1,2,3", F{u"p", u"2", u"t", u"a", u"1", u"2", u"3"}},  // an empty field is none
        {u"/music/p.wav,2,\"t\",\"a\",1,2,3", F{u"/music/p.wav", u"2", u"t", u"a", u"1", u"2", u"3"}},
        {u"\"p\",2,\"t\",\"a\",1,2", std::nullopt},
        {u"\"p\",2,\"t\",\"a\",1,2,3,4", std::nullopt},
        {u"\"p\",2,\"t\",\"a\",1,2,3,4,5", std::nullopt},
        {u"\"p\",2,\"t\"x,\"a\",1,2,3", std::nullopt},     // text after a closing quote ends the scan
        {u"\"p\",2,t\"t,\"a\",1,2,3", std::nullopt},       // a quote in an unquoted field ends it
        {u"\"p\",2,\"t\",\"a\",1,2,\"3\"x9", F{u"p", u"2", u"t", u"a", u"1", u"2", u"3x9"}},  // the seventh runs on
        {u"\"p,q\",2,\"\"\"\",\"a\",1,2,3", F{u"p,q", u"2", u"\"", u"a", u"1", u"2", u"3"}},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.line));
        EXPECT_EQ(SplitPlaylistLine(c.line), c.fields);
    }
}

TEST_F(PlaylistFileTest, NumbersReadLikeTheWriterWroteThem)
{
    // Leading spaces and tabs are skipped, a sign is accepted, and reading stops at the first
    // character that is no digit, so -12x gives -12. Without digits the number is 0, and one too
    // large for 32 bits stops at the nearest limit instead of wrapping.
    const std::vector<std::pair<std::u16string, int32_t>> cases{
        {u"376", 376},         {u" \t-12x", -12},    {u"+7", 7},
        {u"abc", 0},           {u"", 0},             {u"99999999999", INT32_MAX},
        {u"-99999999999", INT32_MIN}, {u"-2147483648", INT32_MIN}, {u"2147483647", INT32_MAX},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParsePlaylistNumber(text), value) << Utf8(text);
    // A length of 2^31 or more is written negative and reads back to the same bits.
    TrackInfo t = Entry(u"/x.wav", u"", u"");
    // 0x80000001 is 2147483649; less 2^32 that is -2147483647, the number expected in the line.
    t.nLength = 0x80000001u;
    EXPECT_EQ(Utf8(FormatPlaylistLine(t)), "\"/x.wav\",2,\"\",\"\",-2147483647,0,150");
    EXPECT_EQ(static_cast<uint32_t>(ParsePlaylistNumber(u"-2147483647")), 0x80000001u);
}

TEST_F(PlaylistFileTest, LineEndsAndUtf16ReadAlike)
{
    const std::string a = Utf8(WaveFile("a.wav"));
    const std::string b = Utf8(WaveFile("b.wav"));
    const std::string lineA = "\"" + a + "\",2,\"A\",\"X\",150,0,150";
    const std::string lineB = "\"" + b + "\",2,\"B\",\"Y\",150,0,150";
    // The bytes FF FE mark UTF-16 with the low byte first.
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : Wide(lineA + "\r\n" + lineB + "\r\n")) {
        // Low byte, then high byte, in keeping with the mark: A becomes 41 00.
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    // The same two entries with a mark and \r\n, with plain \n and no final line end, with surplus
    // carriage returns and blank lines, and as UTF-16.
    const std::vector<std::string> files{
        "\xEF\xBB\xBF" + lineA + "\r\n" + lineB + "\r\n",
        lineA + "\n" + lineB,
        lineA + "\r\r\r\n" + lineB + "\r\n\r\n",
        utf16,
    };
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<TrackInfo> read = Read(WriteText("f" + std::to_string(i) + ".ppl", files[i]));
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].strTitle, u"A");
        EXPECT_EQ(read[1].strTitle, u"B");
    }
}

// Lines that name no entry are counted; entries whose file no longer serves
// them are left out, each by its path with why; the rest keep their order.
TEST_F(PlaylistFileTest, EntriesThatNoLongerFitAreSkippedAndTheRestKeepTheirOrder)
{
    const std::string ok = Utf8(WaveFile("ok.wav", 2));  // 2 s: positions 0 to 151
    // A path of over 600 characters.
    const std::string folder = std::string(200, 'f') + "/" + std::string(200, 'g') + "/" + std::string(200, 'h');
    // The folders have to exist before the wave file is written into them.
    std::filesystem::create_directories(m_dir / folder);
    const std::string longPath = Utf8(WaveFile(folder + "/long.wav", 1));
    // Names a file that is not created, for the entry that cannot be opened.
    const std::string gone = Utf8(m_dir.Path().u16string()) + "/gone.wav";
    const std::string empty = WriteText("empty.wav", "").string();
    // The range is passed as text in the order length, start, end, so that cases can hold values
    // that contradict each other.
    auto line = [](const std::string& path, int type, const std::string& title, const std::string& range) {
        return "\"" + path + "\"," + std::to_string(type) + ",\"" + title + "\",\"\"," + range + "\r\n";
    };
    // Both kinds of fault stand between good lines, so an entry lost or moved because of a bad
    // neighbour would show in the titles. The good ranges are 0 to 150 of the two-second file, 0
    // to 75 of the one-second file, and 75 to 150, the second half of the first file.
    const std::string text = line(ok, 2, "first", "150,0,150") + line(gone, 2, "gone", "150,0,150") +
                             line(ok, 0, "type 0", "150,0,150") + line(ok, 5, "type 5", "150,0,150") +
                             line(ok, 2, "backwards", "10,100,90") + line(ok, 2, "past the end", "150,0,100000") +
                             line(ok, 2, "negative", "10,-5,5") + "not a line at all\r\n" + "\r\n" +
                             line(ok, 3, "not an MP3", "150,0,150") + line(empty, 2, "empty", "150,0,150") +
                             line(longPath, 2, "long path", "75,0,75") + line(ok, 2, "last", "75,75,150");
    PlaylistReadResult result;
    const std::vector<TrackInfo> read = Read(WriteText("mixed.ppl", text), &result);
    std::vector<std::u16string> titles;
    for (const TrackInfo& t : read)
        titles.push_back(t.strTitle);
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"first", u"long path", u"last"}));
    EXPECT_EQ(read[1].strPath, Wide(longPath));
    EXPECT_EQ(read[1].strDisplayName, u"long.wav");

    using Kind = ListingFailure::Kind;
    const ListingFailure outside{Kind::OutsideRange};
    // Reasons come in the order of the lines. The three ranges outside the file are backwards (100
    // to 90), past the end (100000) and negative (-5). A wave file listed as type 3 opens but
    // cannot be read as that type, and the missing file also carries the system's error number.
    EXPECT_EQ(result.dropped, (std::vector<DroppedPlaylistEntry>{
                                  {Wide(gone), {Kind::CannotOpen, ENOENT}},
                                  {Wide(ok), outside},
                                  {Wide(ok), outside},
                                  {Wide(ok), outside},
                                  {Wide(ok), {Kind::NotReadable}},
                                  {Wide(empty), {Kind::Empty}},
                              }));
    EXPECT_EQ(result.skippedLines, 3);  // types 0 and 5, and the line of no fields; the blank line is none
}

// Which texts name entries at all: another kind of file names none, so the
// caller can tell it from a play list; blank lines and the byte-order mark
// count for nothing, but a file without a byte is no play list.
TEST_F(PlaylistFileTest, LinesThatNameNoEntryAreCounted)
{
    const std::string a = Utf8(WaveFile("a.wav"));
    const std::string good = "\"" + a + "\",2,\"A\",\"\",150,0,150\r\n";
    std::string binary;
    // Repeatable bytes that look like no text. i * 131 alone would repeat every 256 bytes; adding
    // i >> 4 shifts each repeat by 16.
    for (int i = 0; i < 3000; ++i)
        binary += static_cast<char>((i * 131 + (i >> 4)) & 0xFF);
    struct Case {
        const char* name;
        std::string bytes;
        size_t entries;
        // For the binary case the number of lines depends on where line end bytes happen to fall,
        // so it is just required to be above zero.
        int skipped;
    };
    const Case cases[] = {
        {"binary", binary, 0, -1},  // -1: some
        {"settings", "[Config]\nDevice=Zarn Capture\nDecodeMode=1\n", 0, 3},
        {"a cue sheet", "FILE \"a.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n", 0, 3},
        {"the mark alone", "\xEF\xBB\xBF", 0, 0},
        {"blank lines", "\xEF\xBB\xBF\r\n \r\n\t\n\n", 0, 0},
        {"some lines unreadable", good + "\x01\x02,\r\n\r\n" + good + "\"x\",2\r\n", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::u16string> text = ReadPlaylistText(WriteText("case.ppl", c.bytes));
        ASSERT_TRUE(text.has_value());
        // Parsing works on the text alone, without the store, so an entry counts here when its
        // line can be read.
        const PlaylistLines lines = ParsePlaylistText(*text);
        EXPECT_EQ(lines.entries.size(), c.entries);
        if (c.skipped < 0)
            EXPECT_GT(lines.skippedLines, 0);
        else
            EXPECT_EQ(lines.skippedLines, c.skipped);
    }
    // A file of no bytes is one cut short (a list is saved with its
    // byte-order mark, an empty one too): it is read as no list.
    EXPECT_FALSE(ReadPlaylistText(WriteText("cut.ppl", "")).has_value());
}

TEST_F(PlaylistFileTest, FailedSaveKeepsTheOldFileAndTheModifiedFlag)
{
    AddPlaylistEntry(Entry(WaveFile("a.wav"), u"A", u""));
    EXPECT_EQ(g_bPlaylistModified.load(), 1);
    // The save does not create the missing folder.
    EXPECT_FALSE(WritePlaylistFile(m_dir / "no-such-folder" / "list.ppl"));
    EXPECT_EQ(g_bPlaylistModified.load(), 1);

    // An old list stays as it was, and nothing is left beside it.
    const std::filesystem::path old = WriteText("old.ppl", "\xEF\xBB\xBF\"/x.wav\",2,\"\",\"\",1,0,1\r\n");
    const std::vector<uint8_t> oldBytes = testsupport::ReadFileBytes(old);
    // Without write permission on the folder, no file can be created, renamed or removed in it,
    // though old.ppl itself could still be written to.
    std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool written = WritePlaylistFile(old);
    // Restored before the checks, so that the rest of the test and the removal of the folder can
    // work again.
    std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::owner_all);
    // For root the permission bits do not hold, so the save may succeed and these checks would not
    // apply.
    if (getuid() != 0) {
        EXPECT_FALSE(written);
        EXPECT_EQ(testsupport::ReadFileBytes(old), oldBytes);
        EXPECT_EQ(g_bPlaylistModified.load(), 1);
    }
    size_t files = 0;
    // Counting the files finds a half-written one left beside the list, whatever its name.
    for (const auto& e : std::filesystem::directory_iterator(m_dir.Path()))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);  // a.wav and old.ppl
    // When run as root, the save above may have cleared the flag, so it is set again for the next
    // check.
    g_bPlaylistModified = 1;

    // The target is a folder: nothing replaces it.
    std::filesystem::create_directory(m_dir / "taken.ppl");
    EXPECT_FALSE(WritePlaylistFile(m_dir / "taken.ppl"));
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "taken.ppl"));
    EXPECT_EQ(g_bPlaylistModified.load(), 1);

    EXPECT_FALSE(ReadPlaylistFile(m_dir / "missing.ppl", {}));
    // The failed read has not emptied the store: the entry added at the start is still there.
    EXPECT_EQ(PlaylistSize(), 1);
}

// A save that fails tells the system's reason.
TEST_F(PlaylistFileTest, FailedSaveTellsWhy)
{
    AddPlaylistEntry(Entry(WaveFile("a.wav"), u"A", u""));
    std::filesystem::create_directory(m_dir / "taken.ppl");
    // The reasons differ by what is in the way: a missing folder, a folder in the place of the
    // file, and a file in the place of a folder.
    const struct {
        std::filesystem::path path;
        int error;
    } cases[] = {
        {m_dir / "no-such-folder" / "list.ppl", ENOENT},
        {m_dir / "taken.ppl", EISDIR},
        {m_dir / "a.wav" / "list.ppl", ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::error_code error;
        EXPECT_FALSE(WritePlaylistFile(c.path, error));
        // Equality of error codes covers the category as well as the number, so the save has to
        // report in the generic category.
        EXPECT_EQ(error, std::error_code(c.error, std::generic_category())) << error.message();
    }

    // The disc takes no more: here, the process may write no file longer
    // than 8 bytes.
    struct sigaction ignore {}, old {};
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead, and the save can report it.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Lowers just the soft limit. The hard limit stays, because a process without privileges could
    // not raise it again afterwards. Eight bytes hold the mark and the first few characters of the
    // path, so the write fails partway.
    const rlimit small{8, limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::error_code error;
    const bool written = WritePlaylistFile(m_dir / "big.ppl", error);
    // Both settings hold for the whole process, including files the test program itself may write,
    // so they are put back before the first check. The limit goes first, while the signal is still
    // ignored.
    setrlimit(RLIMIT_FSIZE, &limit);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, std::error_code(EFBIG, std::generic_category()));
    EXPECT_EQ(error.message(), "File too large");
    // What was written before the failure must not stay behind under the list's name.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "big.ppl"));

    // Skipped for root, whom the permission bits do not stop.
    if (getuid() != 0) {
        std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_FALSE(WritePlaylistFile(m_dir / "list.ppl", error));
        std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::owner_all);
        EXPECT_EQ(error.message(), "Permission denied");
    }
    EXPECT_EQ(g_bPlaylistModified.load(), 1);
    // The error still holds the reason of an earlier failure, so a successful save has to clear
    // it.
    ASSERT_TRUE(WritePlaylistFile(m_dir / "list.ppl", error));
    EXPECT_FALSE(error);
}

}  // namespace
