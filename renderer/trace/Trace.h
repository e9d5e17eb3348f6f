#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dravel {

// Diagnostic trace points. Nothing is written unless the environment
// variable DRAVEL_TRACE names a level (2 to 6) when the first point is
// tested; the points of that level and below then go to standard error, or
// appended to the file that DRAVEL_TRACE_FILE names (standard error when that
// file cannot be opened). A point that is off costs one test. Every function
// here may be called from any thread and never throws.
enum class TraceLevel : int {
    Error = 2,    // a failed system call (with its status), a refused call
    Warning = 3,  // already initialised or started, nothing to end, unchanged rate, no endpoint
    Info = 4,     // entry and exit of every export and internal step
    Stream = 5,   // details of the stream and the queue; endpoint names
    Switch = 6,   // every buffer switch
};

// Where a point comes from.
enum class TraceUnit { Driver, Queue };

bool TraceEnabled(TraceLevel level) noexcept;

// One line: time, unit, level, the point's name, then the status or count
// and the text when given (a null text reads "NULL", an empty one "<NULL>").
void TracePoint(TraceLevel level, TraceUnit unit, std::string_view point, std::optional<int64_t> value = {}) noexcept;
void TracePoint(TraceLevel level, TraceUnit unit, std::string_view point, const char16_t* text,
                std::optional<int64_t> value = {}) noexcept;

// Reads DRAVEL_TRACE and DRAVEL_TRACE_FILE. The first test of a point does
// this on its own, once; tests call it again after changing the environment.
void ReadTraceSettings() noexcept;

// Sets tracing up. The library calls it before it makes anything else, so
// that the trace output outlives every object that may trace while it goes.
void StartTracing() noexcept;

}  // namespace dravel
