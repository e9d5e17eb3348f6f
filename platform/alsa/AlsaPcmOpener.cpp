/*
 * Passes the name and error pointer straight to AlsaPcm, returning its result unchanged.
 */
#include "platform/alsa/AlsaPcmOpener.h"

#include "platform/alsa/AlsaPcm.h"

namespace platform::alsa {

std::unique_ptr<IPcm> AlsaPcmOpener::Open(const std::string& name, int* error)
{
    return AlsaPcm::Open(name, error);
}

}  // namespace platform::alsa
