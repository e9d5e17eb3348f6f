#pragma once

#include <filesystem>

namespace dravel {

// The renderer's settings file: <base>/Zarn/Dravel/settings.ini, base being
// $XDG_CONFIG_HOME, or $HOME/.config when that is unset, empty or not an
// absolute path. Empty when neither gives an absolute path. Looked up at
// every call.
std::filesystem::path SettingsFilePath();

// Creates folder and every missing folder on the way, each with mode 0700.
// True when folder is a folder afterwards (also through a symbolic link).
bool MakeSettingsFolder(const std::filesystem::path& folder);

}  // namespace dravel
