#pragma once

#include <QPoint>
#include <QRect>

// Where the seek bar's thumb sits. The thumb is as long across the bar as
// twice the thumb image's width and half of that (the image's width) along
// it; it travels inside a channel that keeps a quarter of its length plus 3
// pixels from each side of the client area. Position 0 puts the thumb at the
// channel's left, the range's maximum at its right.
//
// With the form's slider (342 pixels wide, 30 x 30 thumb image) the channel
// spans 18 to 324 and the thumb's centre runs from 33 (position 0) to 309
// (the maximum), the same span as the click area.
class CSeekbarThumbLayout {
public:
    CSeekbarThumbLayout(int nClientWidth, int nThumbWidth);

    int ThumbLength() const { return m_nThumbLength; }
    int ChannelLeft() const { return m_nChannelLeft; }
    // The travel of the thumb's left edge; 0 when the channel is too short.
    int Travel() const { return m_nTravel; }

    // The thumb's rectangle for nPos in 0 to nRangeMax.
    QRect ThumbRect(int nPos, int nRangeMax) const;

    // The position whose thumb starts nearest to nThumbLeft, within 0 to
    // nRangeMax.
    int PositionAtThumbLeft(int nThumbLeft, int nRangeMax) const;

private:
    int m_nThumbWidth;
    int m_nThumbLength;
    int m_nChannelLeft;
    int m_nTravel;
};

// Whether pt lies on the round thumb: within 0.32 x the thumb image's width
// of the centre, whose x is the middle of the thumb rectangle and whose y is
// a quarter of its top plus bottom (in whole pixels) plus 2. A thumb image of
// no width has no point on it.
bool HitTestThumb(const QRect& thumbRect, int nThumbWidth, const QPoint& pt);
