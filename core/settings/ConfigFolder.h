#pragma once

#include <filesystem>

namespace settings {

// The per-user configuration folder: $XDG_CONFIG_HOME, or $HOME/.config when
// that is unset, empty or not an absolute path. Empty when neither gives an
// absolute path. Looked up at every call.
std::filesystem::path ConfigBaseFolder();

// Like mkdir -p with mode 0700 for the folders it makes. True when folder is
// a folder afterwards (also through a symbolic link).
bool MakeFolderChain(const std::filesystem::path& folder);

}  // namespace settings
