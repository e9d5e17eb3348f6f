/*
 * Checks the renderer's settings file: how it comes into being with defaults, which values are
 * read from it, what a write changes, and where it lies. The fixture points XDG_CONFIG_HOME at a
 * temporary folder, and the functions under test find the file through that variable alone. Tests
 * put text in place with Store, call the settings functions, and compare either the values read or
 * the raw file text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "renderer/settings/RendererSettings.h"
#include "renderer/settings/SettingsFileLocation.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace dravel {
namespace {

// Compared with the file as a whole, so the order of the keys and the line ends count too.
const std::string kDefaults = "[Dravel]\nSampleRate=44100\nBits=16\nChannels=2\nBufferSize=20\n";

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Settings in a fresh configuration folder.
class RendererSettingsTest : public ::testing::Test {
protected:
    // m_dir must be declared before m_env: members are built in that order, and the variable takes
    // its value from the folder's path. On destruction the variable goes first, then the folder.
    RendererSettingsTest() : m_env("XDG_CONFIG_HOME", m_dir.Path().string()) {}

    std::filesystem::path Folder() const { return m_dir.Path() / "Zarn" / "Dravel"; }
    std::filesystem::path File() const { return Folder() / "settings.ini"; }
    void Store(const std::string& text) const
    {
        std::filesystem::create_directories(Folder());
        std::ofstream(File(), std::ios::binary) << text;
    }

    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_env;
};

TEST_F(RendererSettingsTest, FirstUseMakesTheDefaultsWithoutDeviceId)
{
    // Any one of these calls, made first, has to create the folder and the file by itself.
    const std::pair<const char*, std::function<void()>> firstUses[] = {
        {"read a number", [] { EXPECT_EQ(ReadDwordSetting(SettingIndex::SampleRate), 44100u); }},
        {"read the id", [] { EXPECT_EQ(ReadDeviceIdSetting(), u""); }},
        {"write a number", [] { EXPECT_TRUE(WriteDwordSetting(SettingIndex::SampleRate, 44100)); }},
        {"create", [] { EXPECT_TRUE(CreateDefaultSettings()); }},
    };
    for (const auto& [what, use] : firstUses) {
        SCOPED_TRACE(what);
        // Removing the whole "Zarn" folder, not just the file, makes the next call create the
        // folders again, so their mode is tested as well.
        std::filesystem::remove_all(m_dir.Path() / "Zarn");
        use();
        EXPECT_EQ(ReadText(File()), kDefaults);
        struct stat info {};
        ASSERT_EQ(stat(Folder().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    EXPECT_EQ(ReadDwordSetting(SettingIndex::Bits), 16u);
    EXPECT_EQ(ReadDwordSetting(SettingIndex::Channels), 2u);
    EXPECT_EQ(ReadDwordSetting(SettingIndex::BufferSize), 20u);
    // The device id is text and has no value as a number.
    EXPECT_EQ(ReadDwordSetting(SettingIndex::DeviceId), std::nullopt);

    // Choosing an endpoint on first use: the defaults and the id together.
    std::filesystem::remove_all(m_dir.Path() / "Zarn");
    EXPECT_TRUE(WriteDeviceIdSetting(u"hw:CARD=ZvDac,DEV=0"));
    EXPECT_EQ(ReadText(File()), kDefaults + "DeviceId=hw:CARD=ZvDac,DEV=0\n");
    EXPECT_EQ(ReadDeviceIdSetting(), u"hw:CARD=ZvDac,DEV=0");
}

TEST_F(RendererSettingsTest, AnExistingFileIsReadAsItIs)
{
    const std::string stored = "; by hand\n[Dravel]\nChannels=6\nBits=junk\n";
    Store(stored);
    EXPECT_TRUE(CreateDefaultSettings());
    // A key missing from an existing file is reported as missing. The default 44100 is neither
    // returned nor added to the file.
    EXPECT_EQ(ReadDwordSetting(SettingIndex::SampleRate), std::nullopt);
    EXPECT_EQ(ReadDwordSetting(SettingIndex::Channels), 6u);
    EXPECT_EQ(ReadDwordSetting(SettingIndex::Bits), std::nullopt);
    EXPECT_EQ(ReadDeviceIdSetting(), u"");
    EXPECT_EQ(ReadText(File()), stored);
}

TEST_F(RendererSettingsTest, OnlyWholeUnsignedDecimalNumbersAreRead)
{
    // Blanks around the value and a pair of quotes are dropped before reading. 4294967295 is the
    // largest 32-bit value, and one more is refused rather than wrapped to 0. The last entry is a
    // full-width digit in UTF-8, which does not count as decimal.
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"96000", 96000u},   {"0", 0u},          {"007", 7u},          {"4294967295", 4294967295u},
        {" 88200 ", 88200u}, {"\"48000\"", 48000u},
        {"4294967296", {}},  {"99999999999999999999", {}}, {"-1", {}}, {"+5", {}}, {"0x10", {}},
        {"1.5", {}},         {"12 34", {}},      {"", {}},             {"44100Hz", {}},  {"\xef\xbc\x94", {}},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        Store(std::string("[Dravel]\nSampleRate=") + text + "\n");
        EXPECT_EQ(ReadDwordSetting(SettingIndex::SampleRate), value);
    }
}

TEST_F(RendererSettingsTest, DeviceIdsReadBackUpToSixtyThreeUnits)
{
    // The prefix has 8 units, so 55 more make 63. Each of those takes two bytes in UTF-8, which
    // shows that the limit counts UTF-16 units and not the 118 bytes stored.
    const std::u16string longest = u"hw:CARD=" + std::u16string(63 - 8, u'\u00e9');
    ASSERT_EQ(longest.size(), kMaxDeviceIdLength);
    EXPECT_TRUE(WriteDeviceIdSetting(longest));
    EXPECT_EQ(ReadDeviceIdSetting(), longest);

    // Ids that would not read back as given are not stored.
    const std::u16string refused[] = {longest + u"x", std::u16string(u"hw:0\0x", 6), u"hw:0\nSampleRate=1",
                                      u"hw:0\r", u"hw:\xd800"};
    // The refused ids are one unit too long, contain a NUL, a line feed or a carriage return, or
    // end in half a surrogate pair. The line feed would otherwise put a SampleRate line of its own
    // into the file.
    for (const auto& id : refused)
        EXPECT_FALSE(WriteDeviceIdSetting(id));
    EXPECT_EQ(ReadDeviceIdSetting(), longest);
    EXPECT_EQ(ReadDwordSetting(SettingIndex::SampleRate), 44100u);

    // One stored by hand that is too long reads as none.
    Store("[Dravel]\nDeviceId=hw:CARD=" + std::string(64 - 8, 'x') + "\n");
    EXPECT_EQ(ReadDeviceIdSetting(), u"");
}

TEST_F(RendererSettingsTest, WritesReplaceTheFileAndKeepTheOtherLines)
{
    // SampleRate also occurs under [Other], where it must stay 1, since only the key in [Dravel]
    // belongs to the renderer.
    Store("; by hand\n[Other]\nSampleRate=1\n\n[Dravel]\nSampleRate=44100\nChannels=2\n");
    chmod(File().c_str(), 0640);
    EXPECT_TRUE(WriteDwordSetting(SettingIndex::SampleRate, 88200));
    EXPECT_TRUE(WriteDeviceIdSetting(u"hw:CARD=ZvDac,DEV=0"));
    // The number writer refuses the text setting, and the file must still hold the id written just
    // before.
    EXPECT_FALSE(WriteDwordSetting(SettingIndex::DeviceId, 1));
    EXPECT_EQ(ReadText(File()),
              "; by hand\n[Other]\nSampleRate=1\n\n"
              "[Dravel]\nSampleRate=88200\nChannels=2\nDeviceId=hw:CARD=ZvDac,DEV=0\n");
    EXPECT_EQ(ReadDwordSetting(SettingIndex::SampleRate), 88200u);

    // Nothing but the file is left in the folder, and it keeps its mode.
    std::vector<std::string> entries;
    // A temporary file left behind by a write would appear in this listing.
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"settings.ini"});
    struct stat info {};
    ASSERT_EQ(stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(RendererSettingsTest, WithoutAUsableFileNothingIsReadOrStored)
{
    // Reading and writing both fail on a folder of that name, and the functions must report this
    // instead of falling back to defaults.
    std::filesystem::create_directories(File());  // a folder where the file belongs
    EXPECT_FALSE(CreateDefaultSettings());
    EXPECT_EQ(ReadDwordSetting(SettingIndex::SampleRate), std::nullopt);
    EXPECT_FALSE(WriteDwordSetting(SettingIndex::SampleRate, 96000));
    EXPECT_FALSE(WriteDeviceIdSetting(u"hw:CARD=ZvDac,DEV=0"));

    testsupport::ScopedEnv noConfig("XDG_CONFIG_HOME", "relative");
    testsupport::ScopedEnv noHome("HOME", nullptr);
    // With a relative XDG_CONFIG_HOME and no HOME there is no place for the file, which the empty
    // path expresses.
    EXPECT_EQ(SettingsFilePath(), std::filesystem::path());
    EXPECT_FALSE(CreateDefaultSettings());
    EXPECT_EQ(ReadDeviceIdSetting(), u"");
}

TEST(RendererSettingsLocation, XdgConfigHomeCountsOnlyWhenAbsolute)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* file;
    };
    // A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME plus ".config", and a
    // relative HOME leaves no path at all.
    const Case cases[] = {
        {"/x/config", "/home/u", "/x/config/Zarn/Dravel/settings.ini"},
        {"x/config", "/home/u", "/home/u/.config/Zarn/Dravel/settings.ini"},
        {nullptr, "/home/u", "/home/u/.config/Zarn/Dravel/settings.ini"},
        {"", "relative", ""},
    };
    for (const Case& c : cases) {
        testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        testsupport::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(SettingsFilePath(), std::filesystem::path(c.file));
    }
}

}  // namespace
}  // namespace dravel
