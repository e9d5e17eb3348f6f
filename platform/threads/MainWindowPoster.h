#pragma once

#include <cstdint>

namespace platform {

// What the core posts to the main window goes through this interface. The
// user interface implements it with queued calls onto its own thread; tests
// implement it with a recorder. A post never waits for the message to be
// handled, and may come from any thread.
class IMainWindowPoster {
public:
    virtual ~IMainWindowPoster() = default;
    virtual void PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

}  // namespace platform
