#include "settings/SettingsFileLocation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace dravel {
namespace {

std::filesystem::path AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return value;
}

bool IsFolder(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::filesystem::path SettingsFilePath()
{
    auto base = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    if (base.empty()) {
        const auto home = AbsoluteFromEnvironment("HOME");
        if (home.empty())
            return {};
        base = home / ".config";
    }
    return base / "Zarn" / "Dravel" / "settings.ini";
}

bool MakeSettingsFolder(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (part.empty() || part == partial.root_path() || part == partial.root_directory())
            continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && !(errno == EEXIST && IsFolder(partial)))
            return false;
    }
    return IsFolder(folder);
}

}  // namespace dravel
