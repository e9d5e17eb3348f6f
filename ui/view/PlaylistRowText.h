#pragma once

#include <QString>

#include <cstdint>

struct TrackInfo;

// The texts of a play-list row.

// "m:ss" below an hour, else "h:mm:ss", of a length in 1/75 second counted
// in whole seconds upwards (a started second counts).
QString DurationText(uint32_t length75);

// The Title column: the title, or the display name when the title is empty.
QString TitleText(const TrackInfo& entry);

// "h:mm:ss" of a number of seconds, as the time text shows it.
QString ClockText(int64_t seconds);

// "m:ss" below an hour, else "h:mm:ss", of a number of seconds.
QString ShortClockText(int64_t seconds);
