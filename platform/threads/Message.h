#pragma once

#include <cstdint>

namespace platform {

// A posted message: its number and its two parameters, a word and a signed
// word wide enough for a pointer. Numbers and parameters travel unchanged;
// what they mean is the business of sender and receiver.
struct Message {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;

    friend bool operator==(const Message&, const Message&) = default;
};

// The number of the quit request (WM_QUIT's number, 0x0012). It is queued in
// order like any message; its wParam is the exit code.
inline constexpr uint32_t kQuitMessage = 0x0012;

// An inclusive range of message numbers.
struct MessageRange {
    uint32_t first = 0;
    uint32_t last = UINT32_MAX;

    bool Contains(uint32_t message) const { return first <= message && message <= last; }
};

}  // namespace platform
