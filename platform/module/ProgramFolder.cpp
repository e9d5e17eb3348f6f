/*
 * Resolves the process's own executable link and strips the file name, falling back to the current
 * folder.
 */
#include "platform/module/ProgramFolder.h"

#include <system_error>

namespace platform {

std::filesystem::path ProgramFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec);
    return exe.parent_path();
}

}  // namespace platform
