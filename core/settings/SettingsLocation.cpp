/*
 * Derives the settings folder from the version info's company and product names and attaches an
 * INI backend for the file in it. An empty path means there is no usable location; callers test
 * for it before appending, because "config.ini" alone would be a relative path.
 */
#include "core/settings/SettingsLocation.h"

#include <memory>
#include <string>
#include <string_view>

#include "core/settings/AppConfigDataBackend.h"
#include "core/settings/AppVersionInfo.h"
#include "platform/file/FolderChain.h"
#include "platform/settings/ConfigFolder.h"
#include "platform/text/TextConvert.h"

namespace {

// A name that stays one folder below its parent. An empty name adds no
// folder.
bool IsFolderName(const std::string& name)
{
    // The explicit length 2 keeps the NUL in the search set; without it the view would end after
    // the slash.
    return name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

}  // namespace

std::filesystem::path SettingsFolder(const CAppVersionInfo& info)
{
    const auto base = platform::ConfigBaseFolder();
    if (base.empty())
        return {};
    const auto company = platform::Utf16ToUtf8(info.m_strCompanyName);
    const auto product = platform::Utf16ToUtf8(info.m_strProductName);
    // Checked before joining, because appending a name that starts with '/' would discard the
    // base.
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
    if (folder.empty() || !platform::MakeFolderChain(folder))
        return false;
    config.SetBackend(
        std::make_shared<CAppConfigDataIniFileBackend<CAppConfigDataAppProfileBackend>>(folder / "config.ini"));
    return true;
}
