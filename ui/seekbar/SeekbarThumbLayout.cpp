/*
 * Converts between slider positions and the thumb's place in pixels, and tests whether a point
 * touches the thumb. The constructor fixes the channel and travel once; ThumbRect and
 * PositionAtThumbLeft then map in opposite directions over that same travel, so they must change
 * together.
 */
#include "ui/seekbar/SeekbarThumbLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Each initialiser uses the one before it, so the members must stay declared in the order width,
// length, channel left.
CSeekbarThumbLayout::CSeekbarThumbLayout(int nClientWidth, int nThumbWidth)
    : m_nThumbWidth(std::max(nThumbWidth, 0))
    , m_nThumbLength(2 * m_nThumbWidth)
    , m_nChannelLeft(m_nThumbLength / 4 + 3)
{
    const int channelWidth = nClientWidth - 2 * m_nChannelLeft;
    m_nTravel = std::max(channelWidth - m_nThumbWidth, 0);
}

QRect CSeekbarThumbLayout::ThumbRect(int nPos, int nRangeMax) const
{
    int left = m_nChannelLeft;
    if (nRangeMax > 0) {
        const std::int64_t pos = std::clamp(nPos, 0, nRangeMax);
        // The 64-bit product comes before the division, so a large range does not overflow: travel
        // 276 at position 500 of 1000 adds 138.
        left += static_cast<int>(static_cast<std::int64_t>(m_nTravel) * pos / nRangeMax);
    }
    return QRect(left, 0, m_nThumbWidth, m_nThumbLength);
}

int CSeekbarThumbLayout::PositionAtThumbLeft(int nThumbLeft, int nRangeMax) const
{
    if (nRangeMax <= 0 || m_nTravel <= 0)
        return 0;
    const double share = static_cast<double>(nThumbLeft - m_nChannelLeft) / m_nTravel;
    // Rounds to the nearest position, and clamps while still a double so that a far-off thumb
    // cannot overflow the cast to int.
    const double pos = std::floor(share * nRangeMax + 0.5);
    return static_cast<int>(std::clamp(pos, 0.0, static_cast<double>(nRangeMax)));
}

bool HitTestThumb(const QRect& thumbRect, int nThumbWidth, const QPoint& pt)
{
    const int left = thumbRect.x();
    const int right = thumbRect.x() + thumbRect.width();
    const int top = thumbRect.y();
    const int bottom = thumbRect.y() + thumbRect.height();
    const double centreX = (left + right) * 0.5;
    const double centreY = ((top + bottom) / 2) * 0.5 + 2;
    const double radius = 0.32 * nThumbWidth;
    const double dx = pt.x() - centreX;
    const double dy = pt.y() - centreY;
    return radius * radius > dx * dx + dy * dy;
}
