#include <gtest/gtest.h>

#include <array>
#include <cerrno>

#include "core/cdda/CdCommands.h"
#include "core/cdda/MusicDataCDDA.h"
#include "core/cdda/SgIoCdDrive.h"
#include "tests/support/TempDir.h"

// No CD drive here: what can be checked is that only devices open and that
// a device that is no SCSI drive fails every command as a system error.
TEST(SgIoCdDriveTest, OpensOnlyDevicesAndANonDriveFailsEveryCommand)
{
    testsupport::TempDir dir;
    cdda::SgIoCdDrive drive;
    EXPECT_FALSE(drive.Open(dir.Write("file", {1, 2, 3}).string()));
    EXPECT_FALSE(drive.Open((dir / "missing").string()));
    EXPECT_FALSE(drive.Open(""));
    EXPECT_FALSE(drive.IsOpen());

    std::array<uint8_t, 804> answer{};
    const auto readToc = cdda::MakeReadTocCommand(static_cast<uint16_t>(answer.size()));
    EXPECT_EQ(drive.Execute(readToc, answer).systemError, EBADF);

    ASSERT_TRUE(drive.Open("/dev/null"));
    const cdda::CdCommandResult result = drive.Execute(readToc, answer);
    EXPECT_NE(result.systemError, 0);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_FALSE(drive.SelectSpeed(7));
    drive.Close();
    EXPECT_FALSE(drive.IsOpen());

    CMusicDataCDDA cd;
    EXPECT_EQ(cd.Init(u"/dev/null"), MUSICDATA_ERR_OPEN);
}
