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
        *out << ", failure " << static_cast<int>(l.failure->kind) << " error " << l.failure->error;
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
// told with its reason; FIFOs and folders so named are refused at once; other
// types give neither entries nor a reason.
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
        {"folder.dsf", {0, notReadable}},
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

TEST_F(ListFileTest, ReasonsReadAfterTheFileName)
{
    EXPECT_EQ(ListingFailureText({Kind::CannotOpen, ENOENT}), u"cannot be opened (No such file or directory)");
    EXPECT_EQ(ListingFailureText({Kind::CannotOpen, EACCES}), u"cannot be opened (Permission denied)");
    EXPECT_EQ(ListingFailureText({Kind::Empty}), u"empty");
    EXPECT_EQ(ListingFailureText({Kind::NotReadable}), u"not a file the player can read");
    EXPECT_EQ(ListingFailureText({Kind::OutsideRange}), u"range outside what the file holds");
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
