#include "renderer/settings/SettingsFileLocation.h"

#include "core/settings/ConfigFolder.h"

namespace dravel {

std::filesystem::path SettingsFilePath()
{
    const auto base = settings::ConfigBaseFolder();
    return base.empty() ? base : base / "Zarn" / "Dravel" / "settings.ini";
}

bool MakeSettingsFolder(const std::filesystem::path& folder)
{
    return settings::MakeFolderChain(folder);
}

}  // namespace dravel
