#pragma once

#include <cstdint>
#include <string>

// What the output engine needs of the play thread that owns it.
class IOutputEngineHost {
public:
    virtual ~IOutputEngineHost() = default;

    // Posts a message to the play thread's queue (WM_APP_TRACK_END, WM_APP_STOP).
    virtual void PostToPlayThread(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // Takes the oldest loader block of a source slot; {null, 0} marks the end
    // of the track. False when none is queued.
    virtual bool PopLoaderBlock(int slot, uint8_t** data, uint32_t* size) = 0;
    // Gives a loader block back to the source it came from.
    virtual void ReleaseLoaderBlock(uint8_t* data) = 0;
    // Hands a text the listener must see to the error display.
    virtual void ReportError(const std::u16string& text) = 0;
};
