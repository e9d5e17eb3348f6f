/*
 * Places the settings file below the platform's configuration folder; an empty base stays empty,
 * since appending to it would give a relative path.
 */
#include "renderer/settings/SettingsFileLocation.h"

#include "platform/file/FolderChain.h"
#include "platform/settings/ConfigFolder.h"

namespace dravel {

std::filesystem::path SettingsFilePath()
{
    const auto base = platform::ConfigBaseFolder();
    return base.empty() ? base : base / "Zarn" / "Dravel" / "settings.ini";
}

bool MakeSettingsFolder(const std::filesystem::path& folder)
{
    return platform::MakeFolderChain(folder);
}

}  // namespace dravel
