/*
 * Keeps the piece of the parent's background that lies under a control and paints it as the
 * control's backdrop, but only while the last capture succeeded.
 */
#include "ui/controls/BackgroundSlice.h"

#include <QPainter>
#include <QWidget>

#include "ui/controls/CopyBackgroundRect.h"

bool CBackgroundSlice::Capture(const QImage& parentBackground, const QRect& rectInParent)
{
    m_bBackgroundReady = CopyBackgroundRect(parentBackground, m_bmpBackground, rectInParent);
    return m_bBackgroundReady;
}

bool CBackgroundSlice::CaptureUnder(const QWidget& control, const QImage& parentBackground)
{
    // A window's geometry is not in a parent's coordinates, so the earlier slice is dropped and
    // Paint draws nothing.
    if (control.isWindow() || control.parentWidget() == nullptr) {
        m_bmpBackground = QImage();
        m_bBackgroundReady = false;
        return false;
    }
    // A child's geometry is its rectangle in the parent's coordinates.
    return Capture(parentBackground, control.geometry());
}

void CBackgroundSlice::Paint(QPainter& painter) const
{
    if (!m_bBackgroundReady)
        return;
    const QPainter::CompositionMode previous = painter.compositionMode();
    // Source mode replaces the pixels, alpha included, instead of blending with them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), m_bmpBackground);
    painter.setCompositionMode(previous);
}
