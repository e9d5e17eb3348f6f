/*
 * Chooses the root folder from the environment; an empty value also gives "/".
 */
#include "renderer/endpoints/SystemRoot.h"

#include <cstdlib>

namespace dravel {

std::filesystem::path SystemRoot()
{
    const char* value = std::getenv("DRAVEL_SYSTEM_ROOT");
    if (value != nullptr && value[0] == '/')
        return value;
    return "/";
}

}  // namespace dravel
