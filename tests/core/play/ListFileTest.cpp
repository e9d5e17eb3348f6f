// Files named to be listed, through the player's sources and the built
// decoder plug-ins: what gives entries, what is told as not listed and why,
// and what is passed over without a word.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/play/PlaylistEntries.h"
#include "core/play/SourceForFile.h"
#include "core/plugin/PluginRegistry.h"
#include "platform/text/TextConvert.h"
#include "tests/support/BoundedOpen.h"
#include "tests/support/DsfWriter.h"
#include "tests/support/PluginModule.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaveWriter.h"

namespace {

using Kind = ListingFailure::Kind;

// What listing a name came to.
struct Listed {
    size_t entries = 0;
    std::optional<ListingFailure> failure;
    bool operator==(const Listed&) const = default;
};

void PrintTo(const Listed& l, std::ostream* out)
{
    *out << l.entries << " entries";
    if (l.failure)
        *out << ", failure " << static_cast<int>(l.failure->kind) << " error " << l.failure->error << " named file \""
             << platform::Utf16ToUtf8(l.failure->namedFile) << '"';
}

Listed List(const std::filesystem::path& path)
{
    const FileListing listing = ListFile(platform::Utf8ToUtf16(path.string()));
    return {listing.entries.size(), listing.failure};
}

class ListFileTest : public ::testing::Test {
protected:
    void SetUp() override { LoadPlugins(testsupport::PluginModule::PluginFolder()); }
    void TearDown() override { UnloadPlugins(); }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) { m_dir.Write(name, bytes); }
    void Write(const std::string& name, const std::string& text) { m_dir.Write(name, testsupport::Bytes(text)); }

    testsupport::TempDir m_dir;
};

// Every way a name of a type the player plays can fail to give an entry is
// told with its reason; FIFOs and folders so named are refused at once, and a
// folder is told as one; other types give neither entries nor a reason.
TEST_F(ListFileTest, TellsWhyANameOfAPlayedTypeGaveNoEntry)
{
    testsupport::DsfLayout dsf;
    dsf.bytesPerChannel = 2822400 / 8;
    const std::vector<uint8_t> goodDsf = testsupport::MakeDsf(dsf);
    dsf.truncateTo = 60;
    const std::vector<uint8_t> cutDsf = testsupport::MakeDsf(dsf);
    const std::vector<uint8_t> wave = testsupport::MakeSilentWave(1);
    std::vector<uint8_t> noise(5000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 7919 >> 3);

    Write("good.wav", wave);
    Write("GOOD.DSF", goodDsf);
    Write("cut.dsf", cutDsf);
    Write("noise.dff", noise);
    Write("noise.flac", noise);
    Write("text.wav", "not a wave file at all\n");
    Write("wave.mp3", wave);
    Write("wave.dsf", wave);
    Write("empty.flac", std::vector<uint8_t>{});
    Write("empty.wav", std::vector<uint8_t>{});
    Write("empty.cue", std::vector<uint8_t>{});
    Write("notes.txt", "some notes");
    Write("no extension", wave);
    std::filesystem::create_directory(m_dir / "folder.dsf");
    ASSERT_EQ(::mkfifo((m_dir / "pipe.mp3").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((m_dir / "pipe.flac").c_str(), 0600), 0);

    const ListingFailure notReadable{Kind::NotReadable};
    const ListingFailure empty{Kind::Empty};
    const struct {
        const char* name;
        Listed expected;
    } cases[] = {
        {"good.wav", {1, std::nullopt}},
        {"GOOD.DSF", {1, std::nullopt}},
        {"cut.dsf", {0, notReadable}},
        {"noise.dff", {0, notReadable}},
        {"noise.flac", {0, notReadable}},
        {"text.wav", {0, notReadable}},
        {"wave.mp3", {0, notReadable}},
        {"wave.dsf", {0, notReadable}},
        {"empty.flac", {0, empty}},
        {"empty.wav", {0, empty}},
        {"empty.cue", {0, empty}},
        {"missing.dff", {0, ListingFailure{Kind::CannotOpen, ENOENT}}},
        {"missing folder/x.wav", {0, ListingFailure{Kind::CannotOpen, ENOENT}}},
        {"folder.dsf", {0, ListingFailure{Kind::Folder}}},
        {"pipe.mp3", {0, notReadable}},
        {"pipe.flac", {0, notReadable}},
        {"notes.txt", {0, std::nullopt}},
        {"no extension", {0, std::nullopt}},
        {"missing.ppl", {0, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = m_dir / c.name;
        EXPECT_EQ(testsupport::OpenBounded<Listed>([&] { return List(path); }, path), c.expected);
    }

    if (getuid() != 0) {
        std::filesystem::permissions(m_dir / "good.wav", std::filesystem::perms::none);
        EXPECT_EQ(List(m_dir / "good.wav"), (Listed{0, ListingFailure{Kind::CannotOpen, EACCES}}));
    }
}

// A folder is told as one, whatever its name; its files are not read.
TEST_F(ListFileTest, AFolderIsToldAsOne)
{
    std::filesystem::create_directory(m_dir / "album");
    Write("album/inside.wav", testsupport::MakeSilentWave(1));
    std::filesystem::create_directory(m_dir / "songs.mp3");
    std::filesystem::create_directory(m_dir / "ep.cue");
    for (const char* name : {"album", "songs.mp3", "ep.cue"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(List(m_dir / name), (Listed{0, ListingFailure{Kind::Folder}}));
    }
}

// A cue sheet refused over the audio file a FILE line names is told by that
// file, as the sheet resolves its path: missing, refused by the system, a
// folder, empty, or not the audio its name says. A sheet refused for its own
// lines is told as before.
TEST_F(ListFileTest, ACueSheetRefusedOverItsFileTellsThatFileAndWhy)
{
    Write("good.wav", testsupport::MakeSilentWave(1));
    Write("letter.wav", "Dear listener, this is no sound.");
    Write("letter.mp3", "Dear listener, this is no sound either.");
    Write("empty.wav", std::vector<uint8_t>{});
    std::filesystem::create_directory(m_dir / "sub");
    Write("sub/other.wav", "no sound in here");
    std::filesystem::create_directory(m_dir / "folder.wav");
    ASSERT_EQ(::mkfifo((m_dir / "pipe.wav").c_str(), 0600), 0);
    Write("noise.flac", std::vector<uint8_t>(500, 0x5a));
    std::filesystem::create_symlink("/dev/null", m_dir / "device.wav");

    using namespace std::string_literals;
    const std::string dir = m_dir.Path().string();
    const struct {
        std::string fileLine;
        std::optional<ListingFailure> expected;  // without the named file's path
        std::string named;                       // the path the failure names
    } cases[] = {
        {"FILE \"nowhere.wav\" WAVE", ListingFailure{Kind::CannotOpen, ENOENT}, dir + "/nowhere.wav"},
        {"FILE \"nowhere.mp3\" WAVE", ListingFailure{Kind::CannotOpen, ENOENT}, dir + "/nowhere.mp3"},
        {"FILE \"gone/x.wav\" WAVE", ListingFailure{Kind::CannotOpen, ENOENT}, dir + "/gone/x.wav"},
        {"FILE \"/nowhere/at all.wav\" WAVE", ListingFailure{Kind::CannotOpen, ENOENT}, "/nowhere/at all.wav"},
        {"FILE letter.wav WAVE", ListingFailure{Kind::NotWaveOrMp3}, dir + "/letter.wav"},
        {"FILE letter.mp3 WAVE", ListingFailure{Kind::NotWaveOrMp3}, dir + "/letter.mp3"},
        {"FILE \"sub/other.wav\" WAVE", ListingFailure{Kind::NotWaveOrMp3}, dir + "/sub/other.wav"},
        {"FILE noise.flac WAVE", ListingFailure{Kind::NotWaveOrMp3}, dir + "/noise.flac"},
        // Opened as no regular file, or not at all: no audio was refused.
        {"FILE pipe.wav WAVE", ListingFailure{Kind::NotReadable}, dir + "/pipe.wav"},
        {"FILE device.wav WAVE", ListingFailure{Kind::NotReadable}, dir + "/device.wav"},
        {"FILE \"sub\0.wav\" WAVE"s, ListingFailure{Kind::NotReadable}, dir + "/sub\0.wav"s},
        {"FILE empty.wav WAVE", ListingFailure{Kind::Empty}, dir + "/empty.wav"},
        {"FILE folder.wav WAVE", ListingFailure{Kind::Folder}, dir + "/folder.wav"},
        // The sheet's own lines are at fault, not its file.
        {"FILE good.wav MP3", ListingFailure{Kind::NotReadable}, ""},
        {"FILE good.wav WAVE\nINDEX 01 00:00:00\nTRACK 01 MODE1/2352", ListingFailure{Kind::NotReadable}, ""},
        {"FILE good.wav WAVE", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileLine);
        const std::filesystem::path sheet =
            m_dir.Write("sheet.cue", testsupport::Bytes(c.fileLine + "\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"));
        std::optional<ListingFailure> expected = c.expected;
        if (expected)
            expected->namedFile = platform::Utf8ToUtf16(c.named);
        const Listed listed = testsupport::OpenBounded<Listed>([&] { return List(sheet); }, m_dir / "pipe.wav");
        EXPECT_EQ(listed, (Listed{expected ? 0u : 1u, expected}));
    }

    if (getuid() != 0) {
        std::filesystem::permissions(m_dir / "good.wav", std::filesystem::perms::none);
        const std::filesystem::path sheet =
            m_dir.Write("sheet.cue", testsupport::Bytes("FILE good.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"));
        EXPECT_EQ(List(sheet), (Listed{0, ListingFailure{Kind::CannotOpen, EACCES,
                                                         platform::Utf8ToUtf16(dir + "/good.wav")}}));
    }
}

TEST_F(ListFileTest, ReasonsReadAfterTheFileName)
{
    EXPECT_EQ(ListingFailureText({Kind::CannotOpen, ENOENT}), u"cannot be opened (No such file or directory)");
    EXPECT_EQ(ListingFailureText({Kind::CannotOpen, EACCES}), u"cannot be opened (Permission denied)");
    EXPECT_EQ(ListingFailureText({Kind::Empty}), u"empty");
    EXPECT_EQ(ListingFailureText({Kind::NotReadable}), u"not a file the player can read");
    EXPECT_EQ(ListingFailureText({Kind::OutsideRange}), u"range outside what the file holds");
    EXPECT_EQ(ListingFailureText({Kind::Folder}), u"a folder");
}

// A cue sheet refused over its file: the file it names, then that file's
// reason; by its name, the audio the file is not.
TEST_F(ListFileTest, ACueSheetsFileAndItsReasonFollowTheSheetsName)
{
    const struct {
        ListingFailure failure;
        const char16_t* expected;
    } cases[] = {
        {{Kind::CannotOpen, ENOENT}, u": cannot be opened (No such file or directory)"},
        {{Kind::Folder}, u": a folder"},
        {{Kind::CannotOpen, ENOENT, u"/m/nowhere.wav"},
         u", which names \"/m/nowhere.wav\": cannot be opened (No such file or directory)"},
        {{Kind::CannotOpen, EACCES, u"/m/a.wav"}, u", which names \"/m/a.wav\": cannot be opened (Permission denied)"},
        {{Kind::NotWaveOrMp3, 0, u"/m/letter.WAV"}, u", which names \"/m/letter.WAV\": not WAVE audio the player can read"},
        {{Kind::NotWaveOrMp3, 0, u"/m/letter.mp3"}, u", which names \"/m/letter.mp3\": not MP3 audio the player can read"},
        {{Kind::NotWaveOrMp3, 0, u"/m/a.flac"}, u", which names \"/m/a.flac\": not WAVE or MP3 audio"},
        {{Kind::Empty, 0, u"/m/e.wav"}, u", which names \"/m/e.wav\": empty"},
        {{Kind::Folder, 0, u"/m/f.wav"}, u", which names \"/m/f.wav\": a folder"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListingFailureAfterName(c.failure), c.expected) << platform::Utf16ToUtf8(c.expected);
}

TEST_F(ListFileTest, PlayedTypesAreKnownByExtensionOrCdDrive)
{
    for (const char16_t* name : {u"/m/a.wav", u"/m/a.MP3", u"/m/a.Cue", u"/m/a.dsf", u"/m/a.DFF", u"/m/a.flac",
                                 u"/dev/sr0", u"/dev/sr12"})
        EXPECT_TRUE(IsPlayableName(name)) << platform::Utf16ToUtf8(name);
    for (const char16_t* name : {u"/m/a.txt", u"/m/a.ppl", u"/m/a", u"/m/a.", u"/m.dsf/a", u"/dev/sr", u"/dev/sda"})
        EXPECT_FALSE(IsPlayableName(name)) << platform::Utf16ToUtf8(name);
}

}  // namespace
