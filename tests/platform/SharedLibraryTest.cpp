/*
 * These tests load a small module built for them, look up its symbols and check that it leaves the
 * process with its owner. Bad paths must fail with a message, and a bare name must resolve against
 * the current folder. The process-wide loader state and current folder are shared, so each test
 * has to leave them as it found them.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/module/ProgramFolder.h"
#include "platform/module/SharedLibrary.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kModule = ZV_TEST_MODULE_PATH;

// RTLD_NOLOAD yields a handle only if the file is already loaded, so asking never loads it. A
// handle obtained this way adds a reference, which must be closed or the module would stay loaded.
bool IsLoaded(const fs::path& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// Each failure says why, naming the file.
TEST(SharedLibrary, RefusesWhatIsNotALoadableModule)
{
    testsupport::TempDir dir;
    const fs::path text = dir.Write("notes.ppi", {'n', 'o', 't', ' ', 'E', 'L', 'F', '\n'});
    const fs::path cases[] = {
        "",
        dir / "missing.ppi",
        dir.Path(),
        text,
        "libc.so.6", // a bare name is a file in the current folder, not a search
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(platform::SharedLibrary::Load(path, &error));
        EXPECT_FALSE(error.empty());
        // An empty path has no file name to look for, and searching for "" would match any
        // message.
        if (!path.empty()) {
            EXPECT_NE(error.find(path.filename().string()), std::string::npos) << error;
        }
        // The error argument may be omitted; the load still fails the same way.
        EXPECT_FALSE(platform::SharedLibrary::Load(path));
    }
}

TEST(SharedLibrary, LoadsAModuleAndFindsItsExports)
{
    // If something else held the module, the unload check at the end would prove nothing.
    ASSERT_FALSE(IsLoaded(kModule));
    {
        std::string error;
        const auto library = platform::SharedLibrary::Load(kModule, &error);
        ASSERT_NE(library, nullptr) << error;
        EXPECT_EQ(library->Path(), kModule);
        EXPECT_TRUE(IsLoaded(kModule));

        const auto twice = library->Function<int (*)(int)>("zv_test_module_twice");
        ASSERT_NE(twice, nullptr);
        EXPECT_EQ(twice(21), 42);

        const char* const missing[] = {"zv_test_module_missing", "zv_test_module_hidden", "", nullptr};
        for (const char* name : missing)
            EXPECT_EQ(library->Symbol(name), nullptr) << (name != nullptr ? name : "(null)");

        // Loaded locally: its exports stay out of the global lookup.
        EXPECT_EQ(dlsym(RTLD_DEFAULT, "zv_test_module_twice"), nullptr);
    }
    EXPECT_FALSE(IsLoaded(kModule));
}

TEST(SharedLibrary, BareNameIsAFileInTheCurrentFolder)
{
    const fs::path before = fs::current_path();
    fs::current_path(kModule.parent_path());
    std::string error;
    auto library = platform::SharedLibrary::Load(kModule.filename(), &error);
    // Restored before the assertions, because a failing ASSERT returns at once and would leave
    // later tests in the wrong folder.
    fs::current_path(before);

    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(library->Path(), kModule);
    EXPECT_NE(library->Symbol("zv_test_module_twice"), nullptr);
}

TEST(ProgramFolder, IsTheTestProgramsFolder)
{
    EXPECT_EQ(platform::ProgramFolder(), fs::canonical(ZV_TEST_PROGRAM_FOLDER));
}

}  // namespace
