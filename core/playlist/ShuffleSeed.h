#pragma once

#include <cstdint>
#include <functional>

// Where a shuffle takes its seed. By default it is the low 32 bits of the
// calendar time in seconds, taken afresh at every shuffle. Tests (and
// anything that needs a reproducible order) install a provider of their own;
// an empty provider restores the calendar time.
using ShuffleSeedProvider = std::function<uint32_t()>;

void SetShuffleSeedProvider(ShuffleSeedProvider provider);

// The seed for the next shuffle. Callers hold the play-list lock.
uint32_t NextShuffleSeed();

// The low 32 bits of the current calendar time in seconds.
uint32_t CalendarTimeSeed();
