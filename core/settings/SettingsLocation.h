#pragma once

#include <filesystem>

class CAppConfigDataBase;
class CAppVersionInfo;

// The per-user folder of the settings: <base>/<company>/<product>, where base
// is $XDG_CONFIG_HOME, or $HOME/.config when that is unset, empty or not an
// absolute path. Empty when neither gives an absolute path, or when a name
// would not be one folder (it holds '/' or a NUL, or is "." or "..").
std::filesystem::path SettingsFolder(const CAppVersionInfo& info);

// The settings file, "config.ini" in SettingsFolder; empty when that is.
std::filesystem::path SettingsFilePath(const CAppVersionInfo& info);

// Creates the settings folder with every missing folder on the way (as 0700)
// and, when it exists afterwards, installs an INI backend for the settings
// file. Otherwise installs nothing and returns false: the settings then keep
// their defaults and nothing is written.
bool InstallSettingsBackend(CAppConfigDataBase& config, const CAppVersionInfo& info);
