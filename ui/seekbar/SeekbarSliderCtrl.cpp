/*
 * Keeps a position between 0 and a range maximum, draws the thumb at the matching place and turns
 * left-button input into position changes. A press may first move the thumb, then BeginTrack
 * decides whether it is a drag or a channel press, and the release runs EndTrack before EndPress.
 * Scroll reports leave through the hScroll signal, while the pressed state goes to the listener.
 */
#include "ui/seekbar/SeekbarSliderCtrl.h"

#include <algorithm>
#include <cstdint>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "ui/controls/AlphaBlendImage.h"
#include "ui/controls/PremultiplyAlpha.h"
#include "ui/seekbar/ScrollCode.h"
#include "ui/seekbar/SeekbarSliderCtrlEventListener.h"
#include "ui/seekbar/SeekbarThumbLayout.h"

CSeekbarSliderCtrl::CSeekbarSliderCtrl(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void CSeekbarSliderCtrl::UpdateHitArea()
{
    m_rcHitArea = ComputeHitArea(m_rcChannel.size(), m_rcMargins);
}

void CSeekbarSliderCtrl::SetThumbImages(const QImage& imgThumb, const QImage& imgThumbPressed)
{
    m_imgThumb = imgThumb;
    m_imgThumbPressed = imgThumbPressed;
    PremultiplyAlpha(m_imgThumb);
    PremultiplyAlpha(m_imgThumbPressed);
    m_nThumbWidth = m_imgThumb.width();
    m_nThumbHeight = m_imgThumb.height();
    update();
}

bool CSeekbarSliderCtrl::SetParentBackground(const QImage& parentBackground)
{
    const bool ready = m_background.Capture(parentBackground, m_rcWindow);
    update();
    return ready;
}

void CSeekbarSliderCtrl::SetRangeMax(int nMax)
{
    // A negative maximum becomes 0 first, since std::clamp needs an upper bound that is not below
    // the lower one.
    m_nRangeMax = std::max(nMax, 0);
    m_nPos = std::clamp(m_nPos, 0, m_nRangeMax);
    update();
}

void CSeekbarSliderCtrl::SetRangeMaxKeepingPlace(int nMax)
{
    const std::int64_t oldMax = m_nRangeMax;
    const std::int64_t newMax = std::max(nMax, 0);
    // Adding half the old maximum rounds to the nearest position: 50 of 200 carried to 333 gives
    // (16650 + 100) / 200 = 83. The product is taken in 64 bits because it can exceed an int.
    m_nPos = oldMax > 0 ? static_cast<int>((std::int64_t{m_nPos} * newMax + oldMax / 2) / oldMax) : 0;
    // Comes last because it clamps: 150 of 200 carried to 100 must become 75, but clamping first
    // would make it 100.
    SetRangeMax(nMax);
}

void CSeekbarSliderCtrl::SetPos(int nPos)
{
    m_nPos = std::clamp(nPos, 0, m_nRangeMax);
    update();
}

QRect CSeekbarSliderCtrl::GetThumbRect() const
{
    return CSeekbarThumbLayout(width(), m_nThumbWidth).ThumbRect(m_nPos, m_nRangeMax);
}

bool CSeekbarSliderCtrl::HitTestThumb(const QPoint& pt) const
{
    // The leading :: picks the free function, which this method's own name would otherwise hide.
    return ::HitTestThumb(GetThumbRect(), m_nThumbWidth, pt);
}

void CSeekbarSliderCtrl::MoveThumbToClick(const QPoint& pt)
{
    // A press already on the thumb leaves the position alone, so grabbing it off-centre causes no
    // jump.
    if (HitTestThumb(pt) || !m_rcHitArea.Contains(pt))
        return;
    SetPos(PositionFromClick(m_rcHitArea, pt.x(), m_nRangeMax));
}

void CSeekbarSliderCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_background.Paint(painter);
    AlphaBlendImage(painter, GetThumbRect().topLeft(), m_bPressed ? m_imgThumbPressed : m_imgThumb);
}

void CSeekbarSliderCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    const QPoint pt = event->position().toPoint();
    // The thumb jumps under the click first, so the press then finds it there.
    MoveThumbToClick(pt);
    if (!HitTestThumb(pt) && !m_rcHitArea.Contains(pt))
        return;  // beside the channel: nothing at all
    BeginTrack(pt);
    if (!m_bPressed) {
        m_bPressed = true;
        if (m_pListener != nullptr)
            m_pListener->OnSliderPressed(true);
    }
    update();
}

void CSeekbarSliderCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // Only a press that BeginTrack found on the thumb drags it; after a channel press, moves
    // change nothing.
    if (m_track != Track::Thumb || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const CSeekbarThumbLayout layout(width(), m_nThumbWidth);
    // Taking off the grab offset gives the thumb's left edge: grabbed 6 pixels in, a pointer at x
    // = 106 asks for the position at left edge 100.
    const int nPos = layout.PositionAtThumbLeft(event->position().toPoint().x() - m_nGrabOffset, m_nRangeMax);
    // Moves that leave the position unchanged, such as purely vertical ones, send no
    // SB_THUMBTRACK.
    if (nPos == m_nPos)
        return;
    SetPos(nPos);
    emit hScroll(SB_THUMBTRACK, m_nPos);
}

void CSeekbarSliderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    EndTrack(true);
    EndPress();
}

void CSeekbarSliderCtrl::wheelEvent(QWheelEvent* event)
{
    // Taken and dropped: the wheel never moves the thumb, nor scrolls what
    // lies under the slider.
    event->accept();
}

void CSeekbarSliderCtrl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    // A slider that is disabled or enabled under a held button lets the
    // press go: a disabled slider must not go on dragging, and the end of its
    // drag is reported so that whoever follows the drag stops following it.
    EndTrack(false);
    EndPress();
}

void CSeekbarSliderCtrl::BeginTrack(const QPoint& pt)
{
    // Read after MoveThumbToClick has run, so the grab offset is measured from the thumb's new
    // place.
    const QRect thumb = GetThumbRect();
    if (thumb.contains(pt)) {
        m_track = Track::Thumb;
        m_nGrabOffset = pt.x() - thumb.x();
    } else {
        m_track = Track::Channel;
    }
}

void CSeekbarSliderCtrl::EndTrack(bool bReleased)
{
    const Track track = m_track;
    // Cleared before the signals go out, so a slot that disables the slider re-enters here with no
    // track and sends no second end.
    m_track = Track::None;
    if (track == Track::Thumb && bReleased)
        emit hScroll(SB_THUMBPOSITION, m_nPos);
    // A channel press, or a drag cut off by an enabled change, ends with SB_ENDSCROLL alone.
    if (track != Track::None)
        emit hScroll(SB_ENDSCROLL, m_nPos);
}

void CSeekbarSliderCtrl::EndPress()
{
    // Also reached without a press, for instance when an idle slider is enabled; the listener is
    // then told nothing.
    if (m_bPressed) {
        m_bPressed = false;
        if (m_pListener != nullptr)
            m_pListener->OnSliderPressed(false);
    }
    update();
}
