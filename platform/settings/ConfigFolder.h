#pragma once

#include <filesystem>

namespace platform {

// The per-user configuration folder: $XDG_CONFIG_HOME, or $HOME/.config when
// that is unset, empty or not an absolute path. Empty when neither gives an
// absolute path. Looked up at every call.
std::filesystem::path ConfigBaseFolder();

}  // namespace platform
