/*
 * Checks how the renderer turns the sound card files of a machine into a list of playback
 * endpoints, and how it gets from an endpoint id back to a USB instance path. The fixture fills a
 * fake system tree with cards that belong in the list and cards that must drop out of it. The
 * functions under test take no path, so the tree has to stand while they run. Malformed files get
 * a tree of their own, and the last test checks which values of DRAVEL_SYSTEM_ROOT move the root
 * folder.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text/TextConvert.h"
#include "renderer/driver/DriverState.h"
#include "renderer/endpoints/EndpointList.h"
#include "renderer/endpoints/SystemRoot.h"
#include "tests/renderer/support/FakeSystemTree.h"
#include "tests/support/ScopedEnv.h"

namespace dravel {
namespace {

using test::FakeSystemTree;

std::string Utf8(std::u16string_view text)
{
    return platform::Utf16ToUtf8(text);
}

// A machine with every kind of card the list must tell apart.
class EndpointListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Display names come from this text, after the " - ", while ids, USB ids and devices come
        // from the card folders made below. Card 8 repeats the id of card 0, so both would claim
        // hw:CARD=ZvDac,DEV=0, and only one of them may be listed.
        m_tree.Write("cards",
                     " 0 [ZvDac          ]: USB-Audio - Zarn DAC 7\n"
                     "                      Zarn Zarn DAC 7 at usb-0000:00:14.0-1, high speed\n"
                     " 1 [Refused        ]: USB-Audio - Zarn Old\n"
                     "                      Zarn Zarn Old at usb-0000:00:14.0-2, high speed\n"
                     " 2 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                     "                      HDA Intel PCH at 0xf7f10000 irq 31\n"
                     " 3 [Other          ]: USB-Audio - Other DAC\n"
                     "                      Other Other DAC at usb-0000:00:14.0-3, full speed\n"
                     " 4 [Twin           ]: USB-Audio - Zarn Twin\n"
                     "                      Zarn Zarn Twin at usb-0000:00:14.0-4, high speed\n"
                     " 5 [ZvDac_1        ]: USB-Audio - Zarn DAC 7\n"
                     "                      Zarn Zarn DAC 7 at usb-0000:00:14.0-5, high speed\n"
                     " 6 [CapOnly        ]: USB-Audio - Zarn Mic\n"
                     "                      Zarn Zarn Mic at usb-0000:00:14.0-6, high speed\n"
                     " 7 [bad id!        ]: USB-Audio - Zarn Bad Id\n"
                     " 8 [ZvDac          ]: USB-Audio - Zarn Same Id\n"
                     " 9 [Junk           ]: USB-Audio - Zarn Junk\n");
        m_tree.Card(0, "ZvDac", "7e3a:2a11", {0});
        // A trailing "c" marks a capture device, so card 0 still has only one playback device and
        // its name gets no device suffix.
        m_tree.Folder("card0/pcm0c");
        m_tree.Card(1, "Refused", "7e3a:2a12", {0});
        m_tree.Card(2, "PCH", "", {0, 3});
        m_tree.Card(3, "Other", "1234:2a11", {0});
        // The devices are given as 10 and 2 because numeric order differs both from this order and
        // from text order, where "10" comes before "2".
        m_tree.Card(4, "Twin", "7e3a:2a99", {10, 2});
        m_tree.Folder("card4/pcm3c");
        // This card shares its name and USB id with card 0 but has its own id, so it stays in the
        // list and only its name needs a number.
        m_tree.Card(5, "ZvDac_1", "7e3a:2a11", {0});
        m_tree.Card(6, "CapOnly", "7e3a:2a11", {});
        m_tree.Folder("card6/pcm0c");
        m_tree.Card(7, "bad id!", "7e3a:2a11", {0});
        m_tree.Card(8, "ZvDac", "7e3a:2a11", {0});
        m_tree.Card(9, "Junk", "zzzz:2a11", {0});
        m_tree.Card(10, "NoName", "7e3a:2a11", {0});  // not in the cards file
        // What else the kernel's folder holds, and entries that only look
        // like cards or devices.
        std::filesystem::create_directory_symlink("card0", m_tree.Asound() / "ZvDac");
        // This folder has an accepted USB id and a playback device, so only the leading zero in
        // its name can keep it out.
        m_tree.Folder("card01/pcm0p");
        m_tree.Write("card01/id", "Leading\n");
        m_tree.Write("card01/usbid", "7e3a:2a11\n");
        m_tree.Write("card3x/id", "Suffix\n");
        // With card0/pcm1p as a plain file, hw:CARD=ZvDac,DEV=1 must not resolve to a device.
        m_tree.Write("card0/pcm1p", "a file, not a device\n");
        m_tree.Folder("card0/pcm2");
    }

    // The test framework builds a new fixture for each test, so one test can delete the folder
    // without affecting the others.
    FakeSystemTree m_tree;
};

// Order follows the card number and then the device number, both as numbers: card 10 comes last,
// though "card10" sorts before "card4" as text. It has no line in the cards file, so its id serves
// as its name.
TEST_F(EndpointListTest, ListsAcceptedPlaybackDevicesInCardAndDeviceOrder)
{
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"hw:CARD=ZvDac,DEV=0", u"Zarn DAC 7"},
        {u"hw:CARD=Twin,DEV=2", u"Zarn Twin (device 2)"},
        {u"hw:CARD=Twin,DEV=10", u"Zarn Twin (device 10)"},
        {u"hw:CARD=ZvDac_1,DEV=0", u"Zarn DAC 7 #2"},
        {u"hw:CARD=NoName,DEV=0", u"NoName"},
    };
    std::vector<std::pair<std::u16string, std::u16string>> listed;
    for (const Endpoint& endpoint : ListRenderEndpoints())
        listed.emplace_back(endpoint.id, endpoint.name);
    EXPECT_EQ(listed, expected);
}

TEST_F(EndpointListTest, InstancePathsAndTheFilter)
{
    // The path and the acceptance are separate answers: a USB card the filter refuses still has an
    // instance path, while an id without a path is never accepted here.
    struct Case {
        const char16_t* id;
        std::optional<std::u16string> path;
        bool accepted;
    };
    // The path joins the upper-case halves of the USB id with the card id, so 7e3a:2a11 on ZvDac
    // gives USB\VID_7E3A&PID_2A11\ZvDac. Ids must match their listed form exactly: "DEV=00" and a
    // trailing space find nothing, though both would read as device 0.
    const Case cases[] = {
        {u"hw:CARD=ZvDac,DEV=0", u"USB\\VID_7E3A&PID_2A11\\ZvDac", true},
        {u"hw:CARD=Twin,DEV=10", u"USB\\VID_7E3A&PID_2A99\\Twin", true},
        {u"hw:CARD=Refused,DEV=0", u"USB\\VID_7E3A&PID_2A12\\Refused", false},
        {u"hw:CARD=Other,DEV=0", u"USB\\VID_1234&PID_2A11\\Other", false},
        {u"hw:CARD=PCH,DEV=0", std::nullopt, false},      // not a USB device
        {u"hw:CARD=Junk,DEV=0", std::nullopt, false},     // usbid of junk
        {u"hw:CARD=Twin,DEV=3", std::nullopt, false},     // capture only
        {u"hw:CARD=ZvDac,DEV=1", std::nullopt, false},    // no such device
        {u"hw:CARD=ZvDac,DEV=00", std::nullopt, false},
        {u"hw:CARD=ZvDac,DEV=0 ", std::nullopt, false},
        {u"hw:CARD=Gone,DEV=0", std::nullopt, false},
        {u"plughw:CARD=ZvDac,DEV=0", std::nullopt, false},
        {u"hw:CARD=ZvDac", std::nullopt, false},
        {u"hw:CARD=,DEV=0", std::nullopt, false},
        {u"", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.id));
        EXPECT_EQ(GetEndpointInstancePath(c.id), c.path);
        EXPECT_EQ(IsVendorUsbEndpoint(c.id), c.accepted);
    }
}

TEST_F(EndpointListTest, EnumerationReplacesTheDriverStateLists)
{
    CDriverState state;
    EnumerateRenderEndpoints(state);
    // These three checks end the test on failure, because the loop below indexes all three lists
    // up to 5.
    ASSERT_EQ(state.endpointNames.size(), 5u);
    ASSERT_EQ(state.endpointIds.size(), 5u);
    ASSERT_EQ(state.nameList.last - state.nameList.first, 5);
    EXPECT_GE(state.nameList.end, state.nameList.last);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(std::u16string_view(state.nameList.first[i]), state.endpointNames[i]);
        EXPECT_TRUE(IsVendorUsbEndpoint(state.endpointIds[i]));
    }
    EXPECT_EQ(state.endpointIds[3], u"hw:CARD=ZvDac_1,DEV=0");
    EXPECT_EQ(state.endpointNames[3], u"Zarn DAC 7 #2");

    // The card goes away: the next enumeration lists nothing.
    std::filesystem::remove_all(m_tree.Asound());
    // The same state object is used again, so entries left over from the first call would show up
    // here.
    EnumerateRenderEndpoints(state);
    EXPECT_TRUE(state.endpointNames.empty());
    EXPECT_TRUE(state.endpointIds.empty());
    EXPECT_EQ(state.nameList.last - state.nameList.first, 0);
}

TEST(EndpointListJunk, JunkFilesAreNeitherTrustedNorFatal)
{
    FakeSystemTree tree;
    tree.Card(0, "Latin", "7E3A:2A11", {0});  // upper-case hex read as well
    tree.Card(1, std::string(40, 'L'), "7e3a:2a11", {0});
    tree.Card(2, "Huge", "", {0});
    // The first nine characters form an accepted USB id, so only the megabyte of blanks behind
    // them can make the card drop out.
    tree.Write("card2/usbid", "7e3a:2a11" + std::string(1 << 20, ' '));
    tree.Card(3, "Short", "7e3a:2a1", {0});
    tree.Card(4, "Blank", "7e3a:2a11", {0});
    // The literal is split before "c" because that letter would otherwise count as another hex
    // digit of the escape. The byte e9 alone is not valid UTF-8 and has to come out as U+00E9,
    // while the control character disappears.
    std::string cards = " 0 [Latin          ]: USB-Audio - Zarn D\xe9\x01" "c\n";  // Windows-1252, a control
    cards += " 4 [Blank          ]: USB-Audio -    \n";
    // Adds a line of 300 brackets, a card number too large for 32 bits and bytes that are not
    // UTF-8. None of them may disturb the two good lines before.
    cards += std::string(300, '[') + "]: - -\n 99999999999 [x]: y - z\n\xff\xfe\n";
    tree.Write("cards", cards);

    const auto endpoints = ListRenderEndpoints();
    ASSERT_EQ(endpoints.size(), 2u);
    EXPECT_EQ(endpoints[0].id, u"hw:CARD=Latin,DEV=0");
    EXPECT_EQ(endpoints[0].name, u"Zarn D\u00e9c");
    EXPECT_EQ(endpoints[1].id, u"hw:CARD=Blank,DEV=0");
    EXPECT_EQ(endpoints[1].name, u"Blank");  // an empty name falls back to the id
}

TEST(SystemRoot, OnlyAnAbsoluteFolderMovesTheRoot)
{
    const std::pair<const char*, std::string> cases[] = {
        {nullptr, "/"}, {"", "/"}, {"relative/root", "/"}, {"/tmp/fake-root", "/tmp/fake-root"}};
    for (const auto& [value, root] : cases) {
        testsupport::ScopedEnv env("DRAVEL_SYSTEM_ROOT", value);
        EXPECT_EQ(SystemRoot(), std::filesystem::path(root));
    }
}

}  // namespace
}  // namespace dravel
