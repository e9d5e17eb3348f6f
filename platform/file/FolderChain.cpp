/*
 * Walks a path from its first part down, making each missing folder, and at the end checks the
 * whole path.
 */
#include "platform/file/FolderChain.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace platform {

namespace {

bool IsDirectory(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

bool MakeFolderChain(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (part.empty() || part == partial.root_path() || part == partial.root_directory())
            continue;
        // An existing entry passes only if it is a folder; a plain file in the way ends the walk.
        if (::mkdir(partial.c_str(), 0700) != 0 && !(errno == EEXIST && IsDirectory(partial)))
            return false;
    }
    return IsDirectory(folder);
}

}  // namespace platform
