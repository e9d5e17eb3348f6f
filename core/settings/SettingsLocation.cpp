#include "settings/SettingsLocation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "settings/AppConfigDataBackend.h"
#include "settings/AppVersionInfo.h"
#include "text/TextConvert.h"

namespace {

std::filesystem::path AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return {};
    std::filesystem::path path(value);
    return path.is_absolute() ? path : std::filesystem::path();
}

bool IsDirectory(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// Like mkdir -p with mode 0700 for the folders it makes. A folder that
// exists (also through a symbolic link) is fine.
bool MakeFolderChain(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (part.empty() || part == partial.root_path() || part == partial.root_directory())
            continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && !(errno == EEXIST && IsDirectory(partial)))
            return false;
    }
    return IsDirectory(folder);
}

// A name that stays one folder below its parent. An empty name adds no
// folder.
bool IsFolderName(const std::string& name)
{
    return name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

}  // namespace

std::filesystem::path SettingsFolder(const CAppVersionInfo& info)
{
    auto base = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    if (base.empty()) {
        const auto home = AbsoluteFromEnvironment("HOME");
        if (home.empty())
            return {};
        base = home / ".config";
    }
    const auto company = platform::Utf16ToUtf8(info.m_strCompanyName);
    const auto product = platform::Utf16ToUtf8(info.m_strProductName);
    if (!IsFolderName(company) || !IsFolderName(product))
        return {};
    return base / company / product;
}

std::filesystem::path SettingsFilePath(const CAppVersionInfo& info)
{
    const auto folder = SettingsFolder(info);
    return folder.empty() ? folder : folder / "config.ini";
}

bool InstallSettingsBackend(CAppConfigDataBase& config, const CAppVersionInfo& info)
{
    const auto folder = SettingsFolder(info);
    if (folder.empty() || !MakeFolderChain(folder))
        return false;
    config.SetBackend(
        std::make_shared<CAppConfigDataIniFileBackend<CAppConfigDataAppProfileBackend>>(folder / "config.ini"));
    return true;
}
