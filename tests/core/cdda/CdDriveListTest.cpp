/*
 * Runs the drive listing on a temporary folder of fitting and unfitting names, and on a folder
 * that does not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/cdda/CdDriveList.h"
#include "platform/text/TextConvert.h"
#include "tests/support/TempDir.h"

TEST(CdDriveListTest, ListsTheSrDevicesInNumberOrderAndNothingElse)
{
    testsupport::TempDir dev;
    // sr10 comes before sr2 as text, so sorting by name would fail the order expected below.
    for (const char* name : {"sr10", "sr2", "sr0", "sr1", "scd0", "sr", "sr0p1", "srx", "sda", "cdrom"})
        dev.Write(name, {});
    // The name fits, but a directory must not be listed.
    std::filesystem::create_directory(dev / "sr3");

    const std::u16string folder = platform::Utf8ToUtf16(dev.Path().string());
    EXPECT_EQ(cdda::ListCdDrives(dev.Path()), (std::vector<std::u16string>{folder + u"/sr0", folder + u"/sr1",
                                                                           folder + u"/sr2", folder + u"/sr10"}));
    EXPECT_TRUE(cdda::ListCdDrives(dev / "missing").empty());
}
