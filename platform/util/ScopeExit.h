#pragma once

#include <utility>

namespace platform {

// Calls a function when the scope it was made in ends, however it ends.
template <class Function>
class ScopeExit {
public:
    explicit ScopeExit(Function function) : m_function(std::move(function)) {}
    ~ScopeExit() { m_function(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Function m_function;
};

}  // namespace platform
