/*
 * Finds the user's configuration base from the environment and creates folder chains, reporting
 * failure through empty paths and false.
 */
#include "core/settings/ConfigFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace settings {

namespace {

std::filesystem::path AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return {};
    std::filesystem::path path(value);
    // A relative value counts as unset, since it would depend on the current directory.
    return path.is_absolute() ? path : std::filesystem::path();
}

bool IsDirectory(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::filesystem::path ConfigBaseFolder()
{
    auto base = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    if (!base.empty())
        return base;
    const auto home = AbsoluteFromEnvironment("HOME");
    return home.empty() ? home : home / ".config";
}

bool MakeFolderChain(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // The root needs no making, and a trailing slash yields an empty last part.
        if (part.empty() || part == partial.root_path() || part == partial.root_directory())
            continue;
        // Trying mkdir before looking also copes with another process making the folder meanwhile.
        // errno is tested before IsDirectory can change it.
        if (::mkdir(partial.c_str(), 0700) != 0 && !(errno == EEXIST && IsDirectory(partial)))
            return false;
    }
    return IsDirectory(folder);
}

}  // namespace settings
