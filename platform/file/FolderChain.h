#pragma once

#include <filesystem>

namespace platform {

// Like mkdir -p with mode 0700 for the folders it makes. True when folder is
// a folder afterwards (also through a symbolic link).
bool MakeFolderChain(const std::filesystem::path& folder);

}  // namespace platform
