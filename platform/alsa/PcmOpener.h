#pragma once

#include <memory>
#include <string>

#include "platform/alsa/Pcm.h"

namespace platform::alsa {

// Opens playback PCMs by name. AlsaPcmOpener opens ALSA's; tests put a fake
// in its place.
class IPcmOpener {
public:
    virtual ~IPcmOpener() = default;

    // The PCM of exactly that name, for playback, not blocking (a device in
    // use answers -EBUSY at once). Null with *error (a negative code) set on
    // failure.
    virtual std::unique_ptr<IPcm> Open(const std::string& name, int* error) = 0;
};

}  // namespace platform::alsa
