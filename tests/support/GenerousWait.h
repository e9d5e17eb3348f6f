#pragma once

#include <chrono>

namespace testsupport {

// How long a test waits for something another thread is to do: long enough
// never to cut a slow (sanitizer, loaded machine) run short; reached only
// when the awaited thing never happens.
inline constexpr std::chrono::milliseconds kGenerousWait{20000};

}  // namespace testsupport
