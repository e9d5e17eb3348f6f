#pragma once

#include <filesystem>

namespace dravel {

// The folder under which the library reads the system's "proc" and "sys"
// trees: $DRAVEL_SYSTEM_ROOT when it is set to an absolute path, else "/".
// Looked up at every call, so that each enumeration sees the current value.
std::filesystem::path SystemRoot();

}  // namespace dravel
