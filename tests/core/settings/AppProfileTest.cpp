/*
 * Runs CAppProfile against files in a temporary directory: how stored text becomes an integer,
 * when the caller's default is returned, and when edits reach the disk. The file tests go through
 * one cycle of SetProfileFile, reads or writes, then ReleaseProfileFile. Edits stay in memory
 * until the release, so the tests look at the file's existence, bytes and modification time around
 * that call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "core/settings/AppProfile.h"
#include "tests/support/TempDir.h"

namespace {

std::string ReadText(const std::filesystem::path& path)
{
    const auto bytes = testsupport::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

void WriteText(const std::filesystem::path& path, std::string_view text)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a profile reads it. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(AppProfile, IntegersReadTheirLeadingDecimalDigits)
{
    // Parsing stops at the first character that is not a digit, so 0x10 gives 0 and 1.9 gives 1. A
    // sign must touch its digits, and values outside 32 bits are clamped, not wrapped.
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
    EXPECT_FALSE(profile.WriteProfileString(u"S", u"word", u"x"));

    profile.SetProfileFile(path);
    EXPECT_EQ(profile.GetProfileInt(u"S", u"num", 99), 15);
    // A key that is present but empty or not numeric gives 0; the default of 99 is kept for absent
    // keys.
    EXPECT_EQ(profile.GetProfileInt(u"S", u"empty", 99), 0);
    EXPECT_EQ(profile.GetProfileInt(u"S", u"word", 99), 0);
    EXPECT_EQ(profile.GetProfileInt(u"S", u"missing", 99), 99);
    EXPECT_EQ(profile.GetProfileInt(u"Missing", u"num", -5), -5);
    EXPECT_EQ(profile.GetProfileString(u"S", u"empty", u"dflt"), u"");
    EXPECT_EQ(profile.GetProfileString(u"s", u"WORD", u"dflt"), u"abc");
    EXPECT_EQ(profile.GetProfileString(u"S", u"missing", u"dflt"), u"dflt");
    EXPECT_TRUE(profile.ReleaseProfileFile());
    EXPECT_FALSE(profile.ProfileFile().has_value());
}

TEST(AppProfile, WritesTheFileOnceWhenLetGoAndOnlyWhenChanged)
{
    testsupport::TempDir dir;
    const auto path = dir / "p.ini";

    CAppProfile profile;
    profile.SetProfileFile(path);
    EXPECT_EQ(profile.GetProfileInt(u"S", u"n", 3), 3);
    EXPECT_TRUE(profile.ReleaseProfileFile());
    EXPECT_FALSE(std::filesystem::exists(path));  // reading never creates it

    profile.SetProfileFile(path);
    EXPECT_TRUE(profile.WriteProfileInt(u"S", u"n", -40));
    EXPECT_TRUE(profile.WriteProfileString(u"S", u"t", u"\u00E9"));
    EXPECT_EQ(profile.GetProfileInt(u"S", u"n", 0), -40);  // reads see the writes
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(profile.ReleaseProfileFile());
    EXPECT_EQ(ReadText(path), "[S]\nn=-40\nt=\xC3\xA9\n");

    // Writing the values the file already holds leaves the file alone.
    const auto written = std::filesystem::last_write_time(path);
    // Moving the time back an hour makes a rewrite visible even where file times are coarse, since
    // a rewrite would set it to about now.
    std::filesystem::last_write_time(path, written - std::chrono::hours(1));
    profile.SetProfileFile(path);
    EXPECT_TRUE(profile.WriteProfileInt(u"S", u"n", -40));
    EXPECT_TRUE(profile.ReleaseProfileFile());
    EXPECT_EQ(std::filesystem::last_write_time(path), written - std::chrono::hours(1));
}

}  // namespace
