/*
 * Tests the settings object together with its backends and the place of its file, mostly on real
 * files. SettingsTest points XDG_CONFIG_HOME into a temporary folder, and Started repeats the
 * start-up there. A typical test applies a set of Values to the object, saves or loads, and
 * compares either the text of the file or a second object made by Started. Values reduces a
 * settings object to plain data, so that whole objects are compared in one step. Tests outside the
 * fixture cover the items alone, the folder rules, a backend without a file and the version texts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/settings/AppConfigData.h"
#include "core/settings/AppConfigDataBackend.h"
#include "core/settings/AppVersionInfo.h"
#include "core/settings/SettingsLocation.h"
#include "platform/text/TextConvert.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using IniBackend = CAppConfigDataIniFileBackend<CAppConfigDataAppProfileBackend>;

using testsupport::ScopedEnv;

std::string ReadText(const fs::path& path)
{
    const auto bytes = testsupport::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

void WriteText(const fs::path& path, std::string_view text)
{
    // Binary mode keeps CR LF as given. The stream is a temporary, so it is closed and the text
    // written out by the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> FolderListing(const fs::path& folder)
{
    // The names come in the order the system gives them, so a comparison is reliable only for
    // folders expected to hold one entry, as in the tests here. Hidden files are listed too, so a
    // leftover temporary file would show.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The seven values of a settings object.
struct Values {
    // These initial values are also the defaults the tests expect, since kDefaults is made from
    // them.
    int32_t x = 0;
    int32_t y = 0;
    std::u16string device;
    bool gapless = false;
    int32_t decodeMode = 0;
    int32_t ramMode = 0;
    std::u16string file;

    // The list is positional and must follow the order of the fields; swapping X and Y here would
    // still compile.
    static Values Of(const CAppConfigData& c)
    {
        return {c.m_X.value,          c.m_Y.value,       c.m_Device.value, c.m_Mp3Gapless.value,
                c.m_DecodeMode.value, c.m_RamMode.value, c.m_File.value};
    }
    // Sets the values only. Keys and defaults stay as they are, so a reset afterwards still goes
    // by the object's own defaults.
    void ApplyTo(CAppConfigData& c) const
    {
        c.m_X.value = x;
        c.m_Y.value = y;
        c.m_Device.value = device;
        c.m_Mp3Gapless.value = gapless;
        c.m_DecodeMode.value = decodeMode;
        c.m_RamMode.value = ramMode;
        c.m_File.value = file;
    }
    // Compares all fields, so a field added later is included without a change here.
    bool operator==(const Values&) const = default;
};

// GoogleTest finds this function through the namespace of Values and prints both sides of a failed
// comparison with it.
void PrintTo(const Values& v, std::ostream* os)
{
    *os << "{X " << v.x << ", Y " << v.y << ", Device \"" << platform::Utf16ToUtf8(v.device) << "\", Mp3Gapless "
        << v.gapless << ", DecodeMode " << v.decodeMode << ", RamMode " << v.ramMode << ", File \""
        << platform::Utf16ToUtf8(v.file) << "\"}";
}

const Values kDefaults{};
// Each value differs from its default, so an item that is not saved or loaded shows up. X is
// negative, Y is the largest 32-bit number, and the device name has a two-byte and a four-byte
// UTF-8 character, the latter a surrogate pair in UTF-16.
const Values kOther{-1280, 2147483647, u"Zarn DAC \u00C9tude \U0001F3B5", true, 1, 1, u"/home/\u00FC/list.m3u8"};

// The exact text of a first save with default values: an empty string is written as a key with
// nothing after the equals sign, and a blank line separates the sections.
constexpr std::string_view kDefaultFile =
    "[Window]\n"
    "X=0\n"
    "Y=0\n"
    "\n"
    "[Config]\n"
    "Device=\n"
    "Mp3Gapless=false\n"
    "DecodeMode=0\n"
    "RamMode=0\n"
    "\n"
    "[Playlist]\n"
    "File=\n";

// Settings in a temporary XDG_CONFIG_HOME, placed the way the start-up does.
class SettingsTest : public ::testing::Test {
protected:
    // The folder xdg is only named here, not created, so that a test can see the installation make
    // it.
    SettingsTest() : m_env("XDG_CONFIG_HOME", (m_dir / "xdg").c_str()) {}

    fs::path Folder() const { return m_dir / "xdg" / "Zarn" / "Zarn Vantor"; }
    fs::path File() const { return Folder() / "config.ini"; }

    // A settings object as the start-up makes it: backend, reset, load.
    std::unique_ptr<CAppConfigData> Started()
    {
        auto config = std::make_unique<CAppConfigData>();
        // Has to come before Load, which changes nothing in an object without a backend.
        EXPECT_TRUE(InstallSettingsBackend(*config, CAppVersionInfo()));
        config->ResetToDefaults();
        config->Load();
        return config;
    }

    // Must stay declared before m_env: the variable's value is built from this folder, and members
    // are destroyed in reverse order, so the variable is put back while the folder still exists.
    testsupport::TempDir m_dir;
    ScopedEnv m_env;
};

// ---- The items -----------------------------------------------------------

TEST(AppConfigData, HoldsSevenItemsWithKeysAndZeroDefaultsAndNoBackend)
{
    CAppConfigData config;
    EXPECT_EQ(config.m_X.strKey, u"X");
    EXPECT_EQ(config.m_Y.strKey, u"Y");
    EXPECT_EQ(config.m_Device.strKey, u"Device");
    EXPECT_EQ(config.m_Mp3Gapless.strKey, u"Mp3Gapless");
    EXPECT_EQ(config.m_DecodeMode.strKey, u"DecodeMode");
    EXPECT_EQ(config.m_RamMode.strKey, u"RamMode");
    EXPECT_EQ(config.m_File.strKey, u"File");
    EXPECT_EQ(Values::Of(config), kDefaults);
    EXPECT_FALSE(config.GetBackend());

    // Defaults other than zero show that a reset takes each item's defaultValue; the five items
    // not changed here go back to 0, false or empty.
    config.m_X.defaultValue = 7;
    config.m_Device.defaultValue = u"dflt";
    kOther.ApplyTo(config);
    config.ResetToDefaults();
    auto expected = kDefaults;
    expected.x = 7;
    expected.device = u"dflt";
    EXPECT_EQ(Values::Of(config), expected);
}

TEST(AppConfigData, AssignmentSharesTheBackendAndCopiesOnlyValues)
{
    CAppConfigData source;
    // The base class will do, since only the pointers are compared and nothing is saved or loaded.
    source.SetBackend(std::make_shared<CAppConfigDataBackendBase>());
    // The default and the key are changed in the source so that the copy can show that neither
    // travels with an assignment.
    source.m_X.defaultValue = 7;
    source.m_File.strKey = u"Other";
    kOther.ApplyTo(source);

    CAppConfigData copy;
    copy = source;
    EXPECT_EQ(copy.GetBackend(), source.GetBackend());
    EXPECT_EQ(Values::Of(copy), kOther);
    EXPECT_EQ(copy.m_X.defaultValue, 0);
    EXPECT_EQ(copy.m_File.strKey, u"File");

    copy = CAppConfigData();  // a source without a backend takes it away
    EXPECT_FALSE(copy.GetBackend());
    EXPECT_EQ(Values::Of(copy), kDefaults);
}

// ---- The settings file's place --------------------------------------------

TEST(SettingsLocation, FollowsXdgConfigHomeElseHomeConfig)
{
    // A null pointer stands for a variable that is not set, an empty text for one that is set but
    // empty.
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;  // null: no folder
    };
    // A relative path counts as no path: relative/cfg falls through to HOME, and if HOME is
    // relative too, there is no folder at all.
    const Case cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/Zarn/Zarn Vantor"},
        {nullptr, "/home/u", "/home/u/.config/Zarn/Zarn Vantor"},
        {"", "/home/u", "/home/u/.config/Zarn/Zarn Vantor"},
        {"relative/cfg", "/home/u", "/home/u/.config/Zarn/Zarn Vantor"},
        {"/x/cfg", nullptr, "/x/cfg/Zarn/Zarn Vantor"},
        {nullptr, nullptr, nullptr},
        {"relative", "relative/home", nullptr},
    };
    const CAppVersionInfo info;
    for (const auto& c : cases) {
        // A std::string must not be made from a null pointer, so an unset variable gets a text of
        // its own.
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(SettingsFolder(info), fs::path(c.expected ? c.expected : ""));
        // Without a folder the file path is empty too. A bare config.ini would name a file in the
        // current folder.
        EXPECT_EQ(SettingsFilePath(info), c.expected ? fs::path(c.expected) / "config.ini" : fs::path());
    }

    ScopedEnv xdg("XDG_CONFIG_HOME", "/x");
    CAppVersionInfo odd;
    odd.m_strCompanyName.clear();
    odd.m_strProductName.clear();
    EXPECT_EQ(SettingsFilePath(odd), fs::path("/x/config.ini"));  // empty names add no folder
    // As a folder name, .. would lead upwards, . would add no level, a/b would add two, and /etc
    // would replace the whole path when joined to it. Each must give no folder.
    for (const auto* name : {u"..", u".", u"a/b", u"/etc"}) {
        odd.m_strProductName = name;
        EXPECT_EQ(SettingsFolder(odd), fs::path()) << platform::Utf16ToUtf8(name);
    }
}

TEST_F(SettingsTest, InstallCreatesThePrivateFolderChainButNotTheFile)
{
    CAppConfigData config;
    ASSERT_TRUE(InstallSettingsBackend(config, CAppVersionInfo()));
    // The cast yields null unless the installed backend is the one for INI files, whose path is
    // checked next.
    const auto* backend = dynamic_cast<const IniBackend*>(config.GetBackend().get());
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->GetPath(), File());
    for (const auto& folder : {m_dir / "xdg", m_dir / "xdg" / "Zarn", Folder()}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        // Every level that had to be created is open to its owner alone. The mask 0777 takes the
        // file type bits out of st_mode.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_FALSE(fs::exists(File()));

    CAppConfigData again;  // an existing folder is fine
    EXPECT_TRUE(InstallSettingsBackend(again, CAppVersionInfo()));
}

TEST_F(SettingsTest, UnusableFolderInstallsNoBackendAndWritesNothing)
{
    WriteText(m_dir / "file", "not a folder");
    // The first path is the base folder to try, the second the regular file that stands in the way
    // and must still be one at the end.
    const std::pair<fs::path, fs::path> cases[] = {
        {m_dir / "file", m_dir / "file"},                     // base is a file
        {m_dir / "file" / "below", m_dir / "file"},           // base below a file
        {m_dir / "xdg", m_dir / "xdg" / "Zarn" / "Zarn Vantor"},  // the folder itself is a file
    };
    // The company folder is real, so in the third case only the last level is blocked, by the
    // empty file written next.
    fs::create_directories(m_dir / "xdg" / "Zarn");
    WriteText(m_dir / "xdg" / "Zarn" / "Zarn Vantor", "");
    for (const auto& [xdg, blocker] : cases) {
        SCOPED_TRACE(xdg.string());
        ScopedEnv env("XDG_CONFIG_HOME", xdg.c_str());
        CAppConfigData config;
        EXPECT_FALSE(InstallSettingsBackend(config, CAppVersionInfo()));
        EXPECT_FALSE(config.GetBackend());
        kOther.ApplyTo(config);
        config.Save();
        config.Load();
        // The values survive Load because without a backend it does not even reset them to the
        // defaults.
        EXPECT_EQ(Values::Of(config), kOther);
        EXPECT_TRUE(fs::is_regular_file(blocker));
    }
}

// ---- Loading -------------------------------------------------------------

TEST_F(SettingsTest, MissingOrEmptyFileLoadsDefaultsAndIsNotCreated)
{
    // No value means no file, and an empty text an empty file. The last text has X=5 three times
    // but never as a key of Window: once in a comment, once before any section, and once after a
    // header that lacks its closing bracket.
    const std::optional<std::string_view> files[] = {
        std::nullopt,
        "",
        "\n\n",
        "[Other]\nX=5\n",
        "; X=5\nX=5\n[Window\nX=5\n",
    };
    for (const auto& text : files) {
        SCOPED_TRACE(text ? std::string(*text) : "(no file)");
        auto config = Started();
        fs::remove(File());
        if (text)
            WriteText(File(), *text);
        // Other values go in first, so that defaults found afterwards can only come from Load.
        kOther.ApplyTo(*config);
        config->Load();
        EXPECT_EQ(Values::Of(*config), kDefaults);
        EXPECT_EQ(fs::exists(File()), text.has_value());
    }
}

TEST_F(SettingsTest, FileLackingOneKeyLeavesThatItemAtItsDefault)
{
    struct Line {
        const char* section;
        const char* key;
        const char* value;
    };
    // The values of kOther as file text. The order matters, because the switch below picks the
    // item to expect at its default by the index in this list.
    const Line lines[] = {
        {"Window", "X", "-1280"},        {"Window", "Y", "2147483647"},
        {"Config", "Device", "Zarn DAC \xC3\x89tude \xF0\x9F\x8E\xB5"}, {"Config", "Mp3Gapless", "true"},
        {"Config", "DecodeMode", "1"}, {"Config", "RamMode", "1"},
        {"Playlist", "File", "/home/\xC3\xBC/list.m3u8"},
    };
    for (size_t missing = 0; missing < std::size(lines); ++missing) {
        SCOPED_TRACE(lines[missing].key);
        std::string text;
        std::string section;
        for (size_t i = 0; i < std::size(lines); ++i) {
            // Writes a header whenever the section changes, even if its only key is the one left
            // out: with index 6 missing, the text ends in an empty [Playlist].
            if (lines[i].section != section)
                text += "[" + (section = lines[i].section) + "]\n";
            if (i != missing)
                text += std::string(lines[i].key) + "=" + lines[i].value + "\n";
        }
        auto config = Started();
        WriteText(File(), text);
        // From the second round on, Started has loaded the text of the round before, so those
        // values are cleared before the new text is read.
        config->ResetToDefaults();
        config->Load();

        CAppConfigData expected;
        kOther.ApplyTo(expected);
        const CAppConfigData defaults;
        switch (missing) {
            case 0: expected.m_X.value = defaults.m_X.value; break;
            case 1: expected.m_Y.value = defaults.m_Y.value; break;
            case 2: expected.m_Device.value = defaults.m_Device.value; break;
            case 3: expected.m_Mp3Gapless.value = defaults.m_Mp3Gapless.value; break;
            case 4: expected.m_DecodeMode.value = defaults.m_DecodeMode.value; break;
            case 5: expected.m_RamMode.value = defaults.m_RamMode.value; break;
            case 6: expected.m_File.value = defaults.m_File.value; break;
        }
        EXPECT_EQ(Values::Of(*config), Values::Of(expected));
    }
}

TEST_F(SettingsTest, OnlyTheExactTextTrueLoadsAsTrue)
{
    // The profile first drops blanks around the text and a pair of quotes; what remains is
    // compared exactly, including its case.
    const std::pair<std::string_view, bool> cases[] = {
        {"true", true},   {" true\t", true},  {"\"true\"", true},  // as the profile reads it
        {"True", false},  {"TRUE", false},    {"1", false},        {"yes", false},
        {"", false},      {"truex", false},   {"false", false},
    };
    auto config = Started();
    for (const auto& [text, expected] : cases) {
        WriteText(File(), "[Config]\nMp3Gapless=" + std::string(text) + "\n");
        // Starts from the opposite value, so a Load that leaves the item alone fails the check.
        config->m_Mp3Gapless.value = !expected;
        config->Load();
        EXPECT_EQ(config->m_Mp3Gapless.value, expected) << text;
    }

    // A missing key gives the default, also when the default is true.
    WriteText(File(), "[Config]\n");
    config->m_Mp3Gapless.defaultValue = true;
    // Value and default differ, so the result can be true only if Load took the default.
    config->m_Mp3Gapless.value = false;
    config->Load();
    EXPECT_TRUE(config->m_Mp3Gapless.value);
}

// ---- Saving --------------------------------------------------------------

TEST_F(SettingsTest, SaveAfterResetWritesEveryKeyWithItsDefault)
{
    auto config = Started();
    kOther.ApplyTo(*config);
    config->ResetToDefaults();
    config->Save();
    EXPECT_EQ(ReadText(File()), kDefaultFile);
    EXPECT_EQ(FolderListing(Folder()), std::vector<std::string>{"config.ini"});  // no temporary file left

    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    // The mode of a file that Save created itself; an existing file keeps its own, as
    // ReplacingTheFileKeepsItsLinkAndPermissions shows.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, ValuesRoundTripThroughTheFile)
{
    auto config = Started();
    kOther.ApplyTo(*config);
    config->Save();
    // Looks at the bytes in the file, since a round trip alone would also succeed with an encoding
    // other than UTF-8.
    EXPECT_NE(ReadText(File()).find("Device=Zarn DAC \xC3\x89tude \xF0\x9F\x8E\xB5\n"), std::string::npos);

    auto reloaded = Started();
    EXPECT_EQ(Values::Of(*reloaded), kOther);

    // The other way back, to the defaults.
    reloaded->ResetToDefaults();
    reloaded->Save();
    // Empty values must be written as well, or the old device and file texts would remain.
    EXPECT_EQ(ReadText(File()), kDefaultFile);
    EXPECT_EQ(Values::Of(*Started()), kDefaults);
}

TEST_F(SettingsTest, AssignedCopyWritesTheSameFile)
{
    auto config = Started();
    CAppConfigData dialog;  // the Configure dialog's own copy
    dialog = *config;
    // With a shared backend both objects write to the same file, and each Save writes all the
    // values of its own object.
    ASSERT_EQ(dialog.GetBackend(), config->GetBackend());

    dialog.m_Device.value = u"Edited";
    dialog.Save();
    EXPECT_EQ(Started()->m_Device.value, u"Edited");

    *config = dialog;
    // The dialog's values were copied back just before. Without that, the Save below would put the
    // old device name in place of Edited.
    config->m_X.value = 33;
    config->Save();
    const auto reloaded = Started();
    EXPECT_EQ(reloaded->m_Device.value, u"Edited");
    EXPECT_EQ(reloaded->m_X.value, 33);
}

TEST_F(SettingsTest, WithoutBackendSaveWritesNothingAndLoadChangesNothing)
{
    auto stored = Started();
    kOther.ApplyTo(*stored);
    stored->Save();
    // The file already holds other values, so a stray write of the defaults would change its text.
    const auto before = ReadText(File());

    CAppConfigData config;
    config.ResetToDefaults();
    config.Save();
    config.Load();
    EXPECT_EQ(Values::Of(config), kDefaults);
    EXPECT_EQ(ReadText(File()), before);

    // Set and then taken away again. If the first backend were still in use, Load would bring in
    // the values of kOther.
    config.SetBackend(stored->GetBackend());
    config.SetBackend(nullptr);
    config.Load();
    EXPECT_EQ(Values::Of(config), kDefaults);
}

TEST_F(SettingsTest, LineBreaksInValuesCannotCorruptTheFile)
{
    auto config = Started();
    kOther.ApplyTo(*config);
    // CR LF counts as one break and becomes one space; a lone LF or CR becomes one space as well.
    // The whole text then fits on the line of its key and cannot start a section.
    config->m_Device.value = u"First\r\n[Window]\nX=99\rY=98";
    config->m_File.value = u"\n";
    config->Save();

    const auto reloaded = Started();
    auto expected = kOther;
    expected.device = u"First [Window] X=99 Y=98";
    // Reading drops blanks around a plain value, so a value that is a single space must be written
    // in a form that keeps it.
    expected.file = u" ";
    EXPECT_EQ(Values::Of(*reloaded), expected);
    // The real header opens the file with no line break before it, so a match could only come from
    // the device text.
    EXPECT_EQ(ReadText(File()).find("\n[Window]", 1), std::string::npos);
}

TEST_F(SettingsTest, SaveKeepsTheRestOfAnEditedFile)
{
    struct Case {
        const char* name;
        std::string_view before;
        std::string_view after;
    };
    // Names match in any case and keep their spelling, so x = 10 becomes x=-1280 in its place.
    // Missing keys go after the last key of their section, before the blank line, and a missing
    // section goes to the end after a blank line. The second text has no line break at its end;
    // one is added before the new keys, in the file's own CR LF style.
    const Case cases[] = {
        {"other sections, keys, comments and case kept",
         "; written by hand\n"
         "[window]\n"
         "x = 10\n"
         "Width=800\n"
         "\n"
         "[Plugins]\n"
         "Order=dsf,flac\n"
         "\n"
         "[CONFIG]\n"
         "RamMode=1\n"
         "Extra=kept\n"
         "Device=Old\n"
         "\n",
         "; written by hand\n"
         "[window]\n"
         "x=-1280\n"
         "Width=800\n"
         "Y=2147483647\n"
         "\n"
         "[Plugins]\n"
         "Order=dsf,flac\n"
         "\n"
         "[CONFIG]\n"
         "RamMode=1\n"
         "Extra=kept\n"
         "Device=Zarn DAC \xC3\x89tude \xF0\x9F\x8E\xB5\n"
         "Mp3Gapless=true\n"
         "DecodeMode=1\n"
         "\n"
         "[Playlist]\n"
         "File=/home/\xC3\xBC/list.m3u8\n"},
        {"CR LF and byte-order mark kept",
         "\xEF\xBB\xBF[Playlist]\r\nFile=old\r\n[Config]\r\nMp3Gapless=false",
         "\xEF\xBB\xBF[Playlist]\r\nFile=/home/\xC3\xBC/list.m3u8\r\n[Config]\r\nMp3Gapless=true\r\n"
         "Device=Zarn DAC \xC3\x89tude \xF0\x9F\x8E\xB5\r\nDecodeMode=1\r\nRamMode=1\r\n"
         "\r\n[Window]\r\nX=-1280\r\nY=2147483647\r\n"},
    };
    auto config = Started();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The object never loads this text, so Save has to merge its values into the file as it
        // stands on disk.
        WriteText(File(), c.before);
        kOther.ApplyTo(*config);
        config->Save();
        EXPECT_EQ(ReadText(File()), c.after);
    }
}

TEST_F(SettingsTest, ReplacingTheFileKeepsItsLinkAndPermissions)
{
    auto config = Started();
    const auto real = m_dir / "dotfiles" / "zarn.ini";
    fs::create_directories(real.parent_path());
    WriteText(real, "[Other]\nk=v\n");
    // Differs from the 0600 of a newly created file, so a mode taken over from a replacement file
    // would show.
    fs::permissions(real, fs::perms(0640));
    // Started has made the folder but no config.ini, so the name is free for the link.
    fs::create_symlink(real, File());

    kOther.ApplyTo(*config);
    config->Save();
    // The new text has to go to the target; renaming a file over the link itself would turn it
    // into a regular file.
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::mask, fs::perms(0640));
    // The 13 characters are the 12 of the old text and the blank line put before the first new
    // section.
    EXPECT_EQ(ReadText(real).substr(0, 13), "[Other]\nk=v\n\n");
    EXPECT_EQ(FolderListing(real.parent_path()), std::vector<std::string>{"zarn.ini"});
    EXPECT_EQ(Values::Of(*Started()), kOther);
}

TEST_F(SettingsTest, UnreadableOrUnwritableFileDropsTheFailure)
{
    auto config = Started();
    // Neither is a regular file. A plain open of a named pipe would wait until some other process
    // opened the other end.
    const std::pair<const char*, void (*)(const fs::path&)> cases[] = {
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(File());
        make(File());
        kOther.ApplyTo(*config);
        config->Load();  // reads nothing, without blocking on the pipe
        EXPECT_EQ(Values::Of(*config), kDefaults);
        kOther.ApplyTo(*config);
        config->Save();
        EXPECT_FALSE(fs::is_regular_file(File()));
        // The object in the way is still the only entry, so the failed save left no temporary file
        // behind.
        EXPECT_EQ(FolderListing(Folder()), std::vector<std::string>{"config.ini"});
    }

    // A folder that went away after the backend was installed.
    fs::remove_all(m_dir / "xdg");
    config->Save();
    // Save does not bring the folder back; it is created when the backend is installed.
    EXPECT_FALSE(fs::exists(m_dir / "xdg"));
}

// ---- The backends ----------------------------------------------------------

// A settings object of another class.
class OtherConfig : public CAppConfigDataBase {};

TEST_F(SettingsTest, SettingsOfAnotherClassAreRefused)
{
    CAppConfigDataAppProfileBackend plain;
    OtherConfig other;
    // Called directly, the backend lets the failed cast out as an exception. Through the settings
    // object, as below, Save and Load drop it.
    EXPECT_THROW(plain.Save(&other), std::bad_cast);

    auto ini = std::make_shared<IniBackend>(File());
    // Without the folder no file could be written whatever the class, and the check that none
    // exists would prove nothing.
    fs::create_directories(Folder());
    other.SetBackend(ini);
    EXPECT_NO_THROW(other.Save());
    EXPECT_NO_THROW(other.Load());
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_FALSE(ini->Profile().ProfileFile().has_value());  // let go after the failure

    // The backend still serves settings of the right class afterwards.
    CAppConfigData config;
    config.SetBackend(ini);
    config.Save();
    EXPECT_EQ(ReadText(File()), kDefaultFile);
    // The profile has a file only while a Save or Load runs, and lets it go after success as well
    // as after failure.
    EXPECT_FALSE(ini->Profile().ProfileFile().has_value());
}

TEST(AppConfigDataBackend, ProfileBackendWithoutFileReadsDefaultsAndWritesNothing)
{
    CAppConfigDataAppProfileBackend backend;
    CAppConfigData config;
    config.m_RamMode.defaultValue = 1;
    kOther.ApplyTo(config);
    backend.Save(&config);
    // With no file no key is found, so each item gets its default. That differs from a settings
    // object without a backend, whose Load keeps the values as they are.
    backend.Load(&config);
    auto expected = kDefaults;
    expected.ramMode = 1;
    EXPECT_EQ(Values::Of(config), expected);
}

// ---- Version information -----------------------------------------------------

TEST(AppVersionInfo, HoldsTheProgramsVersionTexts)
{
    const CAppVersionInfo info;
    EXPECT_EQ(info.m_dwTranslation, 0x04E40409u);
    EXPECT_EQ(info.m_strFileDescription, u"Zarn Vantor");
    // The expected version comes from the build as a compile definition, so this line stays the
    // same when the version changes.
    EXPECT_EQ(platform::Utf16ToUtf8(info.m_strFileVersion), ZV_EXPECTED_VERSION);
    EXPECT_EQ(info.m_strInternalName, u"zarn-vantor");
    EXPECT_EQ(info.m_strOriginalFilename, u"zarn-vantor");
    EXPECT_EQ(info.m_strCompanyName, u"Zarn");
    EXPECT_EQ(info.m_strProductName, u"Zarn Vantor");
    // Only single words are looked for, which leaves the rest of the legal text free to change.
    EXPECT_NE(info.m_strLegalText.find(u"Copyright"), std::u16string::npos);
    EXPECT_NE(info.m_strLegalText.find(u"Zarn"), std::u16string::npos);
}

}  // namespace
