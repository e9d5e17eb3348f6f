#pragma once

#include <concepts>
#include <type_traits>
#include <utility>

namespace platform {

// Runs a callable when it leaves scope, however it leaves it (return, break,
// an exception), unless dismissed first: the undo of a step taken, or the
// reset of a flag set, written next to the step itself.
//
//     busy = true;
//     platform::ScopeExit clearBusy([&] { busy = false; });
//
//     platform::ScopeExit removeTemp([&] { ::unlink(temp.c_str()); });
//     ...                  // every way out below removes the file
//     removeTemp.Dismiss(); // the file was renamed into place: keep it
//
// Neither copied nor moved: it stays where it was declared. The callable
// must not throw (it may run while an exception unwinds the scope).
template <std::invocable Exit>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Exit exit) noexcept(std::is_nothrow_move_constructible_v<Exit>)
        : m_exit(std::move(exit))
    {
    }
    ~ScopeExit()
    {
        if (m_armed)
            m_exit();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // Leaving the scope runs nothing.
    void Dismiss() noexcept { m_armed = false; }

private:
    Exit m_exit;
    bool m_armed = true;
};

}  // namespace platform
