/*
 * Drives the atomic write at two targets that must fail and one that must succeed, then looks at
 * what is left on disk. The good file is read back through two readers, so a fault in one of them
 * does not hide behind the other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file/AtomicFileWrite.h"
#include "platform/file/WholeFileRead.h"
#include "tests/support/TempDir.h"

namespace {

std::string ReadText(const std::filesystem::path& path)
{
    const auto bytes = testsupport::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

TEST(AtomicFileWrite, FailedReplacementLeavesTargetAndNoTemporaryFile)
{
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "target");
    EXPECT_FALSE(platform::WriteFileAtomically(dir / "target", "x"));  // the rename fails
    EXPECT_FALSE(platform::WriteFileAtomically(dir / "missing" / "f", "x"));
    std::vector<std::string> names;
    // The listing is compared as a whole, so a temporary file left by either failure would show as
    // a second name beside "target".
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"target"});
    EXPECT_TRUE(std::filesystem::is_empty(dir / "target"));

    EXPECT_TRUE(platform::WriteFileAtomically(dir / "f", "new"));
    EXPECT_EQ(ReadText(dir / "f"), "new");
    EXPECT_EQ(platform::ReadWholeFile(dir / "f").bytes, "new");
    // A directory is present but has no bytes to read, hence Failed and not Missing.
    EXPECT_EQ(platform::ReadWholeFile(dir / "target").status, platform::FileContent::Status::Failed);
    EXPECT_EQ(platform::ReadWholeFile(dir / "missing" / "f").status, platform::FileContent::Status::Missing);
}

}  // namespace
