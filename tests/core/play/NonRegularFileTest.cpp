#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/play/PlaylistEntries.h"
#include "core/plugin/PluginRegistry.h"
#include "core/source/MusicDataStatus.h"
#include "platform/asio/AsioDriverList.h"
#include "platform/text/TextConvert.h"
#include "plugins/common/PlayerPluginIF.h"
#include "tests/support/BoundedOpen.h"
#include "tests/support/PluginModule.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

// What an open through one of the player's entry points came to.
struct Outcome {
    int32_t status = 0;                // the source's answer (play-list entries)
    size_t entries = 0;                // the entries listed
    std::vector<std::string> drivers;  // the drivers listed (driver list)
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out)
{
    *out << "status " << o.status << ", " << o.entries << " entries, " << o.drivers.size() << " drivers";
}

class NonRegularFile : public ::testing::Test {
protected:
    void SetUp() override { LoadPlugins(testsupport::PluginModule::PluginFolder()); }
    void TearDown() override { UnloadPlugins(); }
};

Outcome ListEntries(const std::filesystem::path& path)
{
    Outcome outcome;
    outcome.entries = PlaylistEntriesFor(platform::Utf8ToUtf16(path.string()), &outcome.status).size();
    return outcome;
}

Outcome ListDrivers(const std::filesystem::path& path)
{
    const testsupport::ScopedEnv named("ASIO_DRIVER_LIST", path.string());
    Outcome outcome;
    outcome.drivers = platform::asio::AsioDriverList().Names();
    return outcome;
}

// A name that is no regular file (a FIFO, or a folder) is refused at once,
// the way each entry point refuses a file that is missing: the sources of the
// play list (WAVE, MP3, cue sheet, and the DSD and FLAC plug-ins through the
// plug-in host), a cue sheet whose FILE names it, and the driver list file
// the environment names.
TEST_F(NonRegularFile, IsRefusedPromptlyLikeAMissingFile)
{
    enum class Kind { Fifo, Folder };
    enum class Entry { PlayList, DriverList };
    struct Case {
        const char* name;   // made in the folder after the open of a missing one
        Kind kind;
        const char* sheet;  // when set, the cue sheet "sheet.cue" of this text is opened instead
        Entry entry;
        int32_t expected;   // the source's status (play-list entries)
    };
    const Case cases[] = {
        {"x.wav", Kind::Fifo, nullptr, Entry::PlayList, MUSICDATA_ERR_OPEN},
        {"x.mp3", Kind::Fifo, nullptr, Entry::PlayList, MUSICDATA_ERR_OPEN},
        {"x.cue", Kind::Fifo, nullptr, Entry::PlayList, MUSICDATA_ERR_OPEN},
        {"x.dsf", Kind::Fifo, nullptr, Entry::PlayList, PPI_ERR_FILE},
        {"x.dff", Kind::Fifo, nullptr, Entry::PlayList, PPI_ERR_FILE},
        {"x.flac", Kind::Fifo, nullptr, Entry::PlayList, PPI_ERR_PARAM},
        {"x.wav", Kind::Fifo, "FILE x.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", Entry::PlayList,
         MUSICDATA_ERR_BROKEN},
        {"x.mp3", Kind::Fifo, "FILE x.mp3 WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", Entry::PlayList,
         MUSICDATA_ERR_BROKEN},
        {"drivers.ini", Kind::Fifo, nullptr, Entry::DriverList, 0},
        {"x.wav", Kind::Folder, nullptr, Entry::PlayList, MUSICDATA_ERR_OPEN},
        {"x.flac", Kind::Folder, nullptr, Entry::PlayList, PPI_ERR_PARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == Kind::Fifo ? "FIFO " : "folder ") + c.name +
                     (c.sheet != nullptr ? " in a cue sheet" : ""));
        testsupport::TempDir dir;
        const std::filesystem::path named = dir / c.name;
        std::filesystem::path opened = named;
        if (c.sheet != nullptr) {
            const std::string sheet = c.sheet;
            opened = dir.Write("sheet.cue", std::vector<uint8_t>(sheet.begin(), sheet.end()));
        }
        const std::function<Outcome()> open = [&] {
            return c.entry == Entry::PlayList ? ListEntries(opened) : ListDrivers(opened);
        };

        const Outcome missing = open();
        if (c.kind == Kind::Fifo)
            ASSERT_EQ(::mkfifo(named.c_str(), 0600), 0);
        else
            ASSERT_TRUE(std::filesystem::create_directory(named));
        const Outcome refused = testsupport::OpenBounded(open, named);

        EXPECT_EQ(refused, missing);
        if (c.entry == Entry::PlayList) {
            EXPECT_EQ(refused.status, c.expected);
            EXPECT_EQ(refused.entries, 0u);
        }
    }
}

}  // namespace
