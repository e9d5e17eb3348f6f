#pragma once

#include "platform/alsa/PcmOpener.h"

namespace platform::alsa {

// Opens ALSA's playback PCMs (see AlsaPcm).
class AlsaPcmOpener final : public IPcmOpener {
public:
    std::unique_ptr<IPcm> Open(const std::string& name, int* error) override;
};

}  // namespace platform::alsa
