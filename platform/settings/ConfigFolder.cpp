/*
 * Turns environment variables into one folder path, with an empty path as the signal to try the
 * next one or give up.
 */
#include "platform/settings/ConfigFolder.h"

#include <cstdlib>

namespace platform {

namespace {

std::filesystem::path AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return {};
    std::filesystem::path path(value);
    return path.is_absolute() ? path : std::filesystem::path();
}

}  // namespace

std::filesystem::path ConfigBaseFolder()
{
    auto base = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    if (!base.empty())
        return base;
    const auto home = AbsoluteFromEnvironment("HOME");
    // Tested before appending, since an empty path joined with ".config" would give a relative
    // folder.
    return home.empty() ? home : home / ".config";
}

}  // namespace platform
