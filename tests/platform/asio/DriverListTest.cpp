/*
 * Checks how the list of ASIO drivers is put together and how one driver at a time is loaded from
 * it. The first tests feed text or files to the parser and compare the sections that come out,
 * limits included. The fixture then points ASIO_DRIVER_LIST at a file of its own, and
 * AsioDriverList joins that file's sections with the extra drivers a scope installs. The machine's
 * own devices may come first, so names are compared from the end of the list. CaptureDriver
 * records the calls it gets, which lets a test read back the order of making, initialising and
 * releasing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/asio/AlsaDriver.h"
#include "platform/asio/AsioDriverList.h"
#include "platform/asio/DriverListFile.h"
#include "tests/support/CaptureDriver.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace platform::asio {
// GoogleTest finds this overload through the namespace of its argument, so it has to stand in
// platform::asio and not in the unnamed namespace below.
void PrintTo(const DriverListSection& s, std::ostream* out)
{
    *out << "[" << s.name << "] description=\"" << s.description << "\" pcm=\"" << s.pcm << "\"";
}
}  // namespace platform::asio

namespace {

using testsupport::ScopedEnv;
using platform::asio::AsioDriverEntry;
using platform::asio::AsioDriverList;
using platform::asio::DriverListSection;
using platform::asio::ParseDriverList;
using platform::asio::ReadDriverListFile;
using testsupport::CaptureDriver;
using testsupport::CaptureDriverConfig;
using testsupport::ExtraDriversScope;
using testsupport::TempDir;

std::filesystem::path WriteText(const TempDir& dir, const std::string& name, const std::string& text)
{
    return dir.Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Sections, comments, junk, quoting, repeats, missing values and a name in
// Windows-1252, in one file as people write them.
TEST(DriverListFile, ListsEverySectionWithAPcmAndIgnoresTheRest)
{
    const std::string text =
        "\xEF\xBB\xBF; the machine's ASIO drivers\n"
        "pcm = before any section\n"
        "[First]\r\n"
        "description = The first one\r\n"
        "  pcm =  hw:CARD=One,DEV=0  \r\n"
        "this line means nothing\n"
        "[ Second ]  \n"
        "PCM=\"zv quoted\"\n"
        "Description=\n"
        "# another comment\n"
        "[No pcm]\n"
        "description = has no pcm key\n"
        "[Empty pcm]\n"
        "pcm=\n"
        "[First]\n"
        "pcm = a repeated section\n"
        "[Third]\n"
        "pcm = first value\n"
        "pcm = second value\n"
        "description = d1\n"
        "description = d2\n"
        "[unclosed\n"
        "[]\n"
        "pcm = nameless\n"
        "[Caf\xE9]\n"
        "pcm = cp1252\n"
        "[" + std::string(256, 'x') + "]\n"
        "pcm = name too long\n"
        "[" + std::string(255, 'y') + "]\n"
        "pcm = longest name\n"
        "[Last]\n"
        "pcm = no newline at the end";

    // Sections come out in file order, and the first of a repeated section or key wins: "Third"
    // keeps "first value" and "d1". Only the first equals sign splits a line, so
    // "hw:CARD=One,DEV=0" survives whole. Keys match in either case, and the quotes around "zv
    // quoted" go. The Windows-1252 byte E9 becomes the UTF-8 pair C3 A9. A name of 255 bytes is
    // kept, while one of 256 drops its section, and the pcm line after it is not given to the
    // section before.
    const std::vector<DriverListSection> expected = {
        {"First", "The first one", "hw:CARD=One,DEV=0"},
        {"Second", "", "zv quoted"},
        {"Third", "d1", "first value"},
        {"Caf\xC3\xA9", "", "cp1252"},
        {std::string(255, 'y'), "", "longest name"},
        {"Last", "", "no newline at the end"},
    };
    EXPECT_EQ(ParseDriverList(text), expected);
    EXPECT_TRUE(ParseDriverList("").empty());
    // The length is passed because a string_view made from the bare literal would end at the NUL;
    // the 12 bytes run through the last newline. With its pcm line junk, section A has no pcm and
    // is not listed.
    EXPECT_TRUE(ParseDriverList(std::string_view("[A]\npcm=a\0b\n", 12)).empty());  // NUL: junk
}

TEST(DriverListFile, ReadsABoundedPrefixAndAtMostSoManySections)
{
    TempDir dir;
    EXPECT_TRUE(ReadDriverListFile(dir / "missing.ini").empty());

    std::string big = "[A]\npcm = a\n";
    // The loop stops at least 1000 bytes past the limit, so section B lies wholly outside the
    // prefix that is read. The filler is comment lines, so cutting one short adds no section.
    while (big.size() < platform::asio::kMaxDriverListBytes + 1000)
        big += "; filler filler filler filler filler filler filler filler filler\n";
    big += "[B]\npcm = b\n";
    const auto sections = ReadDriverListFile(WriteText(dir, "big.ini", big));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, "A");

    std::string many;
    for (int i = 0; i < 1100; ++i)
        many += "[D" + std::to_string(i) + "]\npcm = p\n";
    const auto listed = ParseDriverList(many);
    ASSERT_EQ(listed.size(), platform::asio::kMaxDriverListSections);
    // Names count from D0, so D1023 is the 1024th section: the first ones are kept and the
    // remaining 76 of the 1100 are dropped.
    EXPECT_EQ(listed.back().name, "D1023");
}

TEST(DriverListFile, PathComesFromTheEnvironmentWhenSet)
{
    {
        ScopedEnv env("ASIO_DRIVER_LIST", "/somewhere/else.ini");
        EXPECT_EQ(platform::asio::DriverListFilePath(), "/somewhere/else.ini");
    }
    ScopedEnv empty("ASIO_DRIVER_LIST", "");
    EXPECT_EQ(platform::asio::DriverListFilePath(), "/etc/asio/drivers.ini");
}

// The kit's list: the machine's hw devices (if any) first, then the file's
// sections, then the extra drivers; a name already listed is not listed again.
class DriverListKit : public ::testing::Test {
protected:
    DriverListKit()
        : m_file(WriteText(m_dir, "drivers.ini",
                           "[ZV One]\ndescription = first\npcm = zv-no-such-pcm-one\n"
                           "junk\n[ZV No pcm]\ndescription = nothing to open\n"
                           "[ZV Two]\npcm = zv-no-such-pcm-two\n")),
          m_env("ASIO_DRIVER_LIST", m_file.string())
    {
    }

    // Returns the last n names, or all of them when there are fewer. The size check keeps the
    // iterator from going before the start, and a short list then fails the caller's comparison.
    std::vector<std::string> Tail(const AsioDriverList& list, std::size_t n)
    {
        const auto names = list.Names();
        return names.size() < n ? names : std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(n), names.end());
    }

    // Members are initialised in this order, which the constructor relies on: the file needs the
    // directory, and the variable needs the file's path. They are destroyed in reverse, so the
    // variable is dealt with before the directory.
    TempDir m_dir;
    std::filesystem::path m_file;
    ScopedEnv m_env;
};

TEST_F(DriverListKit, ListsFileSectionsThenExtraDrivers)
{
    auto capture = std::make_shared<CaptureDriver>();
    auto shadowed = std::make_shared<CaptureDriver>();
    {
        AsioDriverList before;  // made before the extras are installed
        EXPECT_EQ(Tail(before, 2), (std::vector<std::string>{"ZV One", "ZV Two"}));
    }
    ExtraDriversScope extras({CaptureDriver::MakeEntry("Capture A", capture),
                              CaptureDriver::MakeEntry("ZV One", shadowed)});
    AsioDriverList list;
    // Had the extra "ZV One" been listed a second time, the last three names would be "ZV Two",
    // "Capture A", "ZV One".
    EXPECT_EQ(Tail(list, 3), (std::vector<std::string>{"ZV One", "ZV Two", "Capture A"}));
    ASSERT_EQ(list.Count(), static_cast<int32_t>(list.Names().size()));

    const int32_t last = list.Count() - 1;
    char name[32];
    ASSERT_TRUE(list.GetName(last, name, sizeof name));
    EXPECT_STREQ(name, "Capture A");
    // Five bytes hold four characters and the terminating NUL, so a name that does not fit is cut,
    // not refused. A size of 0 has no room even for the NUL and is refused below.
    char small[5];
    ASSERT_TRUE(list.GetName(last, small, sizeof small));
    EXPECT_STREQ(small, "Capt");
    EXPECT_FALSE(list.GetName(-1, name, sizeof name));
    EXPECT_FALSE(list.GetName(list.Count(), name, sizeof name));
    EXPECT_FALSE(list.GetName(last, name, 0));

    // "ZV One" is the file's ALSA driver, not the extra of the same name.
    ASSERT_TRUE(list.LoadDriver("ZV One"));
    EXPECT_NE(dynamic_cast<platform::asio::AlsaDriver*>(list.Current()), nullptr);
    EXPECT_EQ(shadowed->DriversMade(), 0);
}

TEST_F(DriverListKit, LoadsInitialisesAndReleasesTheCurrentDriver)
{
    auto capture = std::make_shared<CaptureDriver>(CaptureDriverConfig{.name = std::string(40, 'N')});
    auto refusing = std::make_shared<CaptureDriver>(CaptureDriverConfig{.initFails = true});
    ExtraDriversScope extras({CaptureDriver::MakeEntry("Capture", capture),
                              CaptureDriver::MakeEntry("Refusing", refusing),
                              AsioDriverEntry{"Throwing", "", []() -> std::unique_ptr<platform::asio::IAsioDriver> {
                                                  throw std::runtime_error("cannot make");
                                              }}});
    AsioDriverList list;
    ASIODriverInfo info{};
    EXPECT_EQ(list.InitCurrent(&info), ASE_NotPresent);  // none loaded

    ASSERT_TRUE(list.LoadDriver("Capture"));
    ASSERT_NE(list.Current(), nullptr);
    info = ASIODriverInfo{};
    info.asioVersion = 2;
    ASSERT_EQ(list.InitCurrent(&info), ASE_OK);
    EXPECT_EQ(std::string(info.name), std::string(31, 'N'));  // cut to the record
    EXPECT_EQ(info.driverVersion, 1);
    EXPECT_STREQ(info.errorMessage, "");

    // Loading another name releases the current driver first, even when the
    // name is not listed.
    EXPECT_FALSE(list.LoadDriver("Not listed"));
    EXPECT_EQ(list.Current(), nullptr);
    // The one trace covers both steps: the calls up to getDriverVersion were made by the time
    // InitCurrent returned, and the release came with the failed load. The error message is
    // fetched even after a successful init.
    EXPECT_EQ(capture->CallNames(), (std::vector<std::string>{"make", "init", "getErrorMessage", "getDriverName",
                                                              "getDriverVersion", "release"}));

    // A driver that refuses is released and the record says why.
    ASSERT_TRUE(list.LoadDriver("Refusing"));
    // The record still holds the empty message of the successful init, so the text checked below
    // must have been written by this call.
    EXPECT_EQ(list.InitCurrent(&info), ASE_NotPresent);
    EXPECT_EQ(list.Current(), nullptr);
    EXPECT_STREQ(info.errorMessage, "Refused by the test.");
    EXPECT_EQ(refusing->CallNames().back(), "release");

    // So is an ALSA driver whose PCM cannot be opened.
    ASSERT_TRUE(list.LoadDriver("ZV Two"));
    EXPECT_EQ(list.InitCurrent(&info), ASE_NotPresent);
    EXPECT_EQ(list.Current(), nullptr);
    EXPECT_NE(std::string(info.errorMessage).find("zv-no-such-pcm-two"), std::string::npos) << info.errorMessage;

    // The factory's exception does not reach the caller: LoadDriver turns it into false and leaves
    // no current driver.
    EXPECT_FALSE(list.LoadDriver("Throwing"));
    EXPECT_EQ(list.Current(), nullptr);

    ASSERT_TRUE(list.LoadDriver("Capture"));
    list.RemoveCurrentDriver();
    EXPECT_EQ(list.Current(), nullptr);
    // The count runs over every driver made from this entry: one release from loading "Not
    // listed", one from RemoveCurrentDriver.
    EXPECT_EQ(capture->CountCalls("release"), 2u);
    {
        AsioDriverList other;
        ASSERT_TRUE(other.LoadDriver("Capture"));
    }
    EXPECT_EQ(capture->CountCalls("release"), 3u);  // the list's end releases it
}

}  // namespace
