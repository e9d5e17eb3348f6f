/*
 * Turns track lengths and names into display text; a length goes from 1/75 seconds to whole
 * seconds, then to one of two clock formats.
 */
#include "ui/view/PlaylistRowText.h"

#include "core/messages/AppMessages.h"
#include "core/source/TrackInfo.h"

QString DurationText(uint32_t length75)
{
    return ShortClockText(LengthSeconds(length75));
}

QString ShortClockText(int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    // 3599 gives "59:59"; 3600 falls through to ClockText and gives "1:00:00".
    if (seconds < 3600)
        return QString::asprintf("%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    return ClockText(seconds);
}

QString TitleText(const TrackInfo& entry)
{
    return QString::fromStdU16String(entry.strTitle.empty() ? entry.strDisplayName : entry.strTitle);
}

QString ClockText(int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Hours don't wrap at a day: 90000 gives "25:00:00". The cast matches %lld where int64_t is
    // long.
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                             static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60));
}
