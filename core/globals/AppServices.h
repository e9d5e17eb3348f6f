#pragma once

// Services of the application object that the core reaches.

// Shows a text the listener must see in the one error window; callable from
// any thread.
class IAppErrorManager {
public:
    virtual ~IAppErrorManager() = default;
    virtual void ReportError(const char16_t* text) = 0;
};
