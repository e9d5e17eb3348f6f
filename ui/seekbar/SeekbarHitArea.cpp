/*
 * Pure geometry between a click and a position, keeping no state.
 */
#include "ui/seekbar/SeekbarHitArea.h"

SeekbarHitArea ComputeHitArea(const QSize& channel, const QMargins& margins)
{
    const int w = channel.width();
    const int h = channel.height();
    SeekbarHitArea area;
    // A 200 x 10 channel with margins of 5 left and right gives left 5 + 10 + 3 = 18 and right 200
    // - 5 + 10 + 3 = 208.
    area.left = margins.left() + h + 3;
    area.right = w - margins.right() + h + 3;
    area.top = margins.top() + 2;
    area.bottom = h - margins.bottom() + 2;
    if (area.left < 0 || area.right < 0 || area.top < 0 || area.bottom < 0)
        return SeekbarHitArea{};
    if (area.right < area.left)
        area.left = area.right = 0;
    if (area.bottom < area.top)
        area.top = area.bottom = 0;
    return area;
}

int PositionFromClick(const SeekbarHitArea& hitArea, int x, int nRangeMax)
{
    const int width = hitArea.right - hitArea.left;
    double share = width > 0 ? static_cast<double>(x - hitArea.left) / width : 0.0;
    share = share < 0.0 ? 0.0 : (share > 1.0 ? 1.0 : share);
    // With edges 18 and 208, x = 113 is a share of 0.5; a range of 5 gives 2.5 + 0.5, so position
    // 3.
    return static_cast<int>(nRangeMax * share + 0.5);
}
