#include "view/PlaylistRowText.h"

#include "AppMessages.h"
#include "TrackInfo.h"

QString DurationText(uint32_t length75)
{
    const int64_t s = LengthSeconds(length75);
    const int64_t h = s / 3600;
    const int m = static_cast<int>(s % 3600 / 60);
    const int sec = static_cast<int>(s % 60);
    if (h == 0)
        return QString::asprintf("%d:%02d", m, sec);
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(h), m, sec);
}

QString TitleText(const TrackInfo& entry)
{
    return QString::fromStdU16String(entry.strTitle.empty() ? entry.strDisplayName : entry.strTitle);
}

QString ClockText(int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                             static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60));
}
