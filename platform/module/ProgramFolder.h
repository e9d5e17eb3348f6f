#pragma once

#include <filesystem>

namespace platform {

// The folder that holds the running program (from /proc/self/exe).
std::filesystem::path ProgramFolder();

}  // namespace platform
