#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/output/LoaderBlock.h"

// What the output engine needs of the play thread that owns it.
class IOutputEngineHost {
public:
    virtual ~IOutputEngineHost() = default;

    // Posts a message to the play thread's queue (WM_APP_TRACK_END, WM_APP_STOP).
    virtual void PostToPlayThread(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // Takes the oldest loader block of a source slot; none when none is queued.
    virtual std::optional<LoaderBlock> PopLoaderBlock(int slot) = 0;
    // Hands a text the listener must see to the error display.
    virtual void ReportError(const std::u16string& text) = 0;
};
