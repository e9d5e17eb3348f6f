/*
 * Tests INI handling from the text in memory up to its replacement on disk. IniFile is driven by
 * tables: Parse takes UTF-8 bytes, Get and Set use UTF-16 names and values, and Text gives the
 * document back as bytes. Round-trip tests parse that output again, so a value must survive in the
 * bytes and not just in the edited object. The profile tests then put the name, edit and release
 * cycle on top, and the last test calls the file functions directly, failures included.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/AppProfile.h"
#include "core/settings/FileIO.h"
#include "core/settings/IniFile.h"
#include "tests/support/TempDir.h"

using namespace std::literals;
using settings::IniFile;

namespace {

std::string ReadText(const std::filesystem::path& path)
{
    const auto bytes = testsupport::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

void WriteText(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// ---- Reading -------------------------------------------------------------

constexpr std::string_view kDocument =
    "\xEF\xBB\xBF"
    "orphan=before any section\n"
    "[Config]\n"
    "Device=first\n"
    "device=second\n"
    "  Spaced Key  =  spaced value  \t\n"
    "Quoted=\"  inner  \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "Equals=a=b=c\n"
    "Empty=\n"
    "; Comment=not a key\n"
    "no equals sign\n"
    "[Broken\n"
    "AfterBroken=still Config\n"
    "Utf8=Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB5\n"
    "[ WINDOW ]\r\n"
    "X=1\r\n"
    "[config]\n"
    "Shadowed=the first [Config] wins\n"
    "Last=no line end";

// One lookup in kDocument. An expected nullopt means the key must not be found, which differs from
// an empty string: that is a key present with nothing after its equals sign.
struct GetCase {
    std::u16string_view section;
    std::u16string_view key;
    std::optional<std::u16string_view> expected;
};

// A header without its closing bracket opens no section, so AfterBroken still belongs to Config.
// The later [config] has the same name once case is ignored, but lookup stays in the first match,
// so its keys are unreachable. The orphan line precedes every header and cannot be reached through
// an empty section name either.
const GetCase kGetCases[] = {
    {u"Config", u"Device", u"first"},           // the first of two keys
    {u"CONFIG", u"DEVICE", u"first"},           // ASCII case ignored
    {u"Config", u"Spaced Key", u"spaced value"},
    {u"Config", u"Quoted", u"  inner  "},       // quotes keep the spaces
    {u"Config", u"Single", u"x"},
    {u"Config", u"Half", u"\"open"},            // one quote is text
    {u"Config", u"Equals", u"a=b=c"},
    {u"Config", u"Empty", u""},
    {u"Config", u"AfterBroken", u"still Config"},
    {u"Config", u"Utf8", u"Gr\u00FC\u00DF \U0001F3B5"},
    {u"Window", u"X", u"1"},                    // CR LF lines, padded header
    {u"Config", u"; Comment", std::nullopt},
    {u"Config", u"no equals sign", std::nullopt},
    {u"Config", u"Shadowed", std::nullopt},     // in the second [config]
    {u"Config", u"Last", std::nullopt},
    {u"config", u"Missing", std::nullopt},
    {u"Missing", u"Device", std::nullopt},
    {u"", u"orphan", std::nullopt},
    {u"Broken", u"AfterBroken", std::nullopt},
};

TEST(IniFileRead, FindsValuesAsTheProfileFunctionsDo)
{
    const auto file = IniFile::Parse(kDocument);
    for (const auto& c : kGetCases) {
        // Each UTF-16 unit is narrowed to one char, which is enough here because the keys in the
        // table are ASCII.
        SCOPED_TRACE(std::string(c.key.begin(), c.key.end()));
        const auto value = file.Get(c.section, c.key);
        // Presence is settled first, so that the dereference of expected below happens only when
        // both sides hold a value.
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_EQ(*value, *c.expected);
        }
    }
    // The document mixes a byte order mark, two kinds of line end and malformed lines, so this
    // would catch any normalising done by Parse.
    EXPECT_EQ(file.Text(), kDocument);  // parsing keeps every byte
}

// ---- Writing -------------------------------------------------------------

struct SetCase {
    const char* name;
    std::string_view before;
    std::u16string_view section;
    std::u16string_view key;
    std::u16string_view value;
    // The whole document expected after the edit, compared byte for byte, so an unwanted change on
    // any other line fails too.
    std::string_view after;
};

// A replaced line is rebuilt from the name as the file spells it, so "X = 1 ; old" becomes "X=5":
// the text after the semicolon was part of the value. A new key goes after the section's last line
// that is not blank, and added lines take the file's own line end. In a value, CR LF becomes one
// space, but two LFs become two, hence "d  [B]". Values with outer blanks or enclosing quotes get
// an extra pair of quotes, because reading strips one.
const SetCase kSetCases[] = {
    {"new file", "", u"Window", u"X", u"1", "[Window]\nX=1\n"},
    {"replace in place", "; top\n[Window]\nX = 1 ; old\nY=2\n[Config]\nX=9\n", u"Window", u"X", u"5",
     "; top\n[Window]\nX=5\nY=2\n[Config]\nX=9\n"},
    {"spelling of the file kept", "[window]\nx=1\n", u"Window", u"X", u"2", "[window]\nx=2\n"},
    {"new key after the section's last line", "[A]\nk=1\n\n\n[B]\nk=2\n", u"A", u"n", u"3",
     "[A]\nk=1\nn=3\n\n\n[B]\nk=2\n"},
    {"new key in an empty section", "[A]\n[B]\n", u"A", u"k", u"v", "[A]\nk=v\n[B]\n"},
    {"new section after a blank line", "[A]\nk=1\n", u"B", u"k", u"2", "[A]\nk=1\n\n[B]\nk=2\n"},
    {"last line without an end", "[A]\nk=1", u"A", u"n", u"2", "[A]\nk=1\nn=2\n"},
    {"CR LF file", "\xEF\xBB\xBF[A]\r\nk=1\r\n", u"B", u"k", u"2", "\xEF\xBB\xBF[A]\r\nk=1\r\n\r\n[B]\r\nk=2\r\n"},
    {"only the first duplicate changes", "[A]\nk=1\nk=2\n[a]\nk=3\n", u"A", u"K", u"0", "[A]\nk=0\nk=2\n[a]\nk=3\n"},
    {"line breaks become spaces", "[A]\nk=1\n", u"A", u"k", u"a\r\nb\nc\rd\n\n[B]\nx=1",
     "[A]\nk=a b c d  [B] x=1\n"},
    {"padding is quoted", "", u"A", u"k", u" v\t", "[A]\nk=\" v\t\"\n"},
    {"enclosing quotes are quoted", "", u"A", u"k", u"'v'", "[A]\nk=\"'v'\"\n"},
};

TEST(IniFileWrite, ChangesOnlyTheKeysLine)
{
    for (const auto& c : kSetCases) {
        SCOPED_TRACE(c.name);
        auto file = IniFile::Parse(c.before);
        ASSERT_TRUE(file.Set(c.section, c.key, c.value));
        EXPECT_EQ(file.Text(), c.after);
    }
}

TEST(IniFileWrite, EveryValueReadsBackAsWrittenSaveItsLineBreaks)
{
    // Each value could be misread if stored carelessly: outer blanks would be trimmed, matching
    // quotes stripped, and brackets or semicolons taken for syntax. The last one needs the sv
    // suffix, since building a view from a plain pointer would stop at the zero.
    const std::u16string_view values[] = {
        u"", u"plain", u" lead", u"trail ", u"\t", u"\"both\"", u"'both'", u"\"", u"'one", u"a=b",
        u"[Config]", u"; not a comment", u"Gr\u00FC\u00DF \U0001F3B5", u"nul\0inside"sv,
    };
    for (const auto value : values) {
        // The key sits between two neighbours, so a value that spilled over its line or swallowed
        // the next one would show up in them.
        auto file = IniFile::Parse("[A]\nbefore=1\nk=old\nafter=2\n");
        ASSERT_TRUE(file.Set(u"A", u"k", value));
        const auto reread = IniFile::Parse(file.Text());
        EXPECT_EQ(reread.Get(u"A", u"k"), std::u16string(value));
        EXPECT_EQ(reread.Get(u"A", u"before"), u"1");
        EXPECT_EQ(reread.Get(u"A", u"after"), u"2");
    }

    auto file = IniFile::Parse("[A]\nk=old\n[B]\nx=1\n");
    ASSERT_TRUE(file.Set(u"A", u"k", u"one\r\n[B]\nx=2\r"));
    const auto reread = IniFile::Parse(file.Text());
    // CR LF, LF and CR each turn into a single space. The text ends in a space, which survives
    // rereading only because padded values are quoted. The injected [B] stays inside the value, so
    // the real section B still answers 1.
    EXPECT_EQ(reread.Get(u"A", u"k"), u"one [B] x=2 ");
    EXPECT_EQ(reread.Get(u"B", u"x"), u"1");
}

TEST(IniFileWrite, RefusesNamesThatCouldNotBeReadBack)
{
    // Each name would change its meaning when parsed again: a bracket closes the header early, an
    // equals sign ends the key, a leading semicolon or bracket makes the line something other than
    // a key, a line break splits it, and outer spaces are trimmed.
    const std::pair<std::u16string_view, std::u16string_view> bad[] = {
        {u"", u"k"},  {u"A]", u"k"},  {u"A\n", u"k"}, {u" A", u"k"},  {u"A", u""},
        {u"A", u"k=v"}, {u"A", u"[k"}, {u"A", u";k"}, {u"A", u"k\r"}, {u"A", u"k "},
    };
    for (const auto& [section, key] : bad) {
        auto file = IniFile::Parse("[A]\nk=1\n");
        EXPECT_FALSE(file.Set(section, key, u"v"));
        // A refused Set must leave no partial edit behind.
        EXPECT_EQ(file.Text(), "[A]\nk=1\n");
    }
}

// ---- The profile ---------------------------------------------------------

TEST(AppProfile, IntegersReadTheirLeadingDecimalDigits)
{
    // The twenty-digit value does not fit in 64 bits either, so the clamp has to act while digits
    // are being gathered, not only on a finished 64-bit sum.
    const std::pair<std::u16string_view, int32_t> cases[] = {
        {u"0", 0},         {u"42", 42},        {u"-3", -3},       {u"+7", 7},
        {u"12px", 12},     {u"abc", 0},        {u"", 0},          {u"-", 0},
        {u"0x10", 0},      {u"1.9", 1},        {u"007", 7},       {u"2147483647", INT32_MAX},
        {u"2147483648", INT32_MAX},            {u"99999999999999999999", INT32_MAX},
        {u"-2147483648", INT32_MIN},           {u"-2147483649", INT32_MIN},
        {u"- 1", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CAppProfile::ParseProfileInt(text), expected) << std::string(text.begin(), text.end());
}

TEST(AppProfile, DefaultsOnlyForMissingKeysAndNoFile)
{
    testsupport::TempDir dir;
    const auto path = dir / "p.ini";
    WriteText(path, "[S]\nempty=\nword=abc\nnum= 15 \n");

    CAppProfile profile;
    EXPECT_EQ(profile.GetProfileInt(u"S", u"num", 99), 99);  // no file named yet
    EXPECT_EQ(profile.GetProfileString(u"S", u"word", u"dflt"), u"dflt");
    // With no file named there is nowhere to keep the value, so the write reports failure instead
    // of holding it for a later file.
    EXPECT_FALSE(profile.WriteProfileString(u"S", u"word", u"x"));

    profile.SetProfileFile(path);
    EXPECT_EQ(profile.GetProfileInt(u"S", u"num", 99), 15);
    EXPECT_EQ(profile.GetProfileInt(u"S", u"empty", 99), 0);
    EXPECT_EQ(profile.GetProfileInt(u"S", u"word", 99), 0);
    EXPECT_EQ(profile.GetProfileInt(u"S", u"missing", 99), 99);
    EXPECT_EQ(profile.GetProfileInt(u"Missing", u"num", -5), -5);
    EXPECT_EQ(profile.GetProfileString(u"S", u"empty", u"dflt"), u"");
    EXPECT_EQ(profile.GetProfileString(u"s", u"WORD", u"dflt"), u"abc");
    EXPECT_EQ(profile.GetProfileString(u"S", u"missing", u"dflt"), u"dflt");
    EXPECT_TRUE(profile.ReleaseProfileFile());
    // Release also forgets the path, so the file must be named again before further use.
    EXPECT_FALSE(profile.ProfileFile().has_value());
}

TEST(AppProfile, WritesTheFileOnceWhenLetGoAndOnlyWhenChanged)
{
    testsupport::TempDir dir;
    const auto path = dir / "p.ini";

    CAppProfile profile;
    profile.SetProfileFile(path);
    EXPECT_EQ(profile.GetProfileInt(u"S", u"n", 3), 3);
    // Releasing an unchanged profile counts as success although there is no file on disk.
    EXPECT_TRUE(profile.ReleaseProfileFile());
    EXPECT_FALSE(std::filesystem::exists(path));  // reading never creates it

    profile.SetProfileFile(path);
    EXPECT_TRUE(profile.WriteProfileInt(u"S", u"n", -40));
    EXPECT_TRUE(profile.WriteProfileString(u"S", u"t", u"\u00E9"));
    EXPECT_EQ(profile.GetProfileInt(u"S", u"n", 0), -40);  // reads see the writes
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(profile.ReleaseProfileFile());
    // Section and keys appear in the order they were first written, and U+00E9 is stored as the
    // two UTF-8 bytes C3 A9.
    EXPECT_EQ(ReadText(path), "[S]\nn=-40\nt=\xC3\xA9\n");

    // Writing the values the file already holds leaves the file alone.
    const auto written = std::filesystem::last_write_time(path);
    std::filesystem::last_write_time(path, written - std::chrono::hours(1));
    profile.SetProfileFile(path);
    // The write succeeds, yet an equal value must not mark the profile as changed; otherwise the
    // release would replace the file and its time.
    EXPECT_TRUE(profile.WriteProfileInt(u"S", u"n", -40));
    EXPECT_TRUE(profile.ReleaseProfileFile());
    EXPECT_EQ(std::filesystem::last_write_time(path), written - std::chrono::hours(1));
}

// ---- Replacing a file ------------------------------------------------------

TEST(FileIO, FailedReplacementLeavesTargetAndNoTemporaryFile)
{
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "target");
    EXPECT_FALSE(settings::WriteFileAtomically(dir / "target", "x"));  // the rename fails
    // Here the parent folder does not exist, so the failure comes earlier than in the rename case,
    // before any file can be created.
    EXPECT_FALSE(settings::WriteFileAtomically(dir / "missing" / "f", "x"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    // The listing covers only the top level, so it shows that no temporary file stayed beside the
    // target and that no missing folder was created. The inside of target is checked separately.
    EXPECT_EQ(names, std::vector<std::string>{"target"});
    EXPECT_TRUE(std::filesystem::is_empty(dir / "target"));

    EXPECT_TRUE(settings::WriteFileAtomically(dir / "f", "new"));
    EXPECT_EQ(ReadText(dir / "f"), "new");
    EXPECT_EQ(settings::ReadWholeFile(dir / "f").bytes, "new");
    // A path that exists but cannot be read as a file is Failed, while an absent one is Missing,
    // even when its parent folder is absent too.
    EXPECT_EQ(settings::ReadWholeFile(dir / "target").status, settings::FileContent::Status::Failed);
    EXPECT_EQ(settings::ReadWholeFile(dir / "missing" / "f").status, settings::FileContent::Status::Missing);
}

}  // namespace
