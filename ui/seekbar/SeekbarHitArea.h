#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>

// The part of the seek bar in which a click moves the thumb, in the slider's
// client coordinates. All four edges belong to it.
struct SeekbarHitArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool Contains(const QPoint& pt) const
    {
        return pt.x() >= left && pt.x() <= right && pt.y() >= top && pt.y() <= bottom;
    }
    bool operator==(const SeekbarHitArea&) const = default;
};

// Derives the hit area from the channel's size (W x H) and the margins
// (L, T, R, B): left L + H + 3, right W - R + H + 3, top T + 2,
// bottom H - B + 2. A negative edge makes all four 0; right below left makes
// both 0, and bottom above top makes both 0.
SeekbarHitArea ComputeHitArea(const QSize& channel, const QMargins& margins);

// The position (0 to nRangeMax) that a click at x in the hit area stands for:
// its share of the way from left to right, rounded half up. A hit area of no
// width stands for position 0.
int PositionFromClick(const SeekbarHitArea& hitArea, int x, int nRangeMax);
