#include <gtest/gtest.h>

#include "module/ProgramFolder.h"

TEST(ProgramFolder, IsTheTestProgramsFolder)
{
    EXPECT_TRUE(std::filesystem::is_directory(platform::ProgramFolder()));
}
