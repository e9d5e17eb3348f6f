/*
 * Paints one line of text on a filled rectangle with an optional 3-D frame. The setters store a
 * value and schedule a repaint. paintEvent then works from back to front: fill, frame, text.
 */
#include "ui/controls/ExStatic.h"

#include <QPainter>

namespace {

// A 3-D rectangle as the classic frame draws it: the top row and left column
// (without their last pixel) in topLeft, the right column and bottom row in
// bottomRight.
void Draw3dRect(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight)
{
    const int x = rect.x();
    const int y = rect.y();
    const int cx = rect.width();
    const int cy = rect.height();
    // For a 10 by 6 rectangle at (0, 0) the top row covers x 0 to 8 and the left column y 0 to 4;
    // the right column (x 9) and the bottom row (y 5) run full length and so own the top-right and
    // bottom-left corners.
    painter.fillRect(QRect(x, y, cx - 1, 1), topLeft);
    painter.fillRect(QRect(x, y, 1, cy - 1), topLeft);
    painter.fillRect(QRect(x + cx - 1, y, 1, cy), bottomRight);
    painter.fillRect(QRect(x, y + cy - 1, cx, 1), bottomRight);
}

}  // namespace

CExStatic::CExStatic(QWidget* parent)
    : QWidget(parent)
    , m_crBackground(palette().color(QPalette::Button))
    , m_crText(palette().color(QPalette::WindowText))
{
}

void CExStatic::SetWindowText(const QString& strText)
{
    m_strText = strText;
    update();
}

void CExStatic::SetBackgroundColor(const QColor& crBackground)
{
    m_crBackground = crBackground;
    update();
}

void CExStatic::SetTextColor(const QColor& crText)
{
    m_crText = crText;
    update();
}

void CExStatic::SetClientEdge(bool bClientEdge)
{
    m_bClientEdge = bClientEdge;
    update();
}

void CExStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect rect = this->rect();
    painter.fillRect(rect, m_crBackground);
    if (m_bClientEdge) {
        Draw3dRect(painter, rect, palette().color(QPalette::Dark), palette().color(QPalette::Midlight));
        rect.adjust(4, 2, -4, -2);
    }
    // With the edge, a control up to 8 pixels wide or 4 high has no room left and shows no text.
    if (rect.isEmpty() || m_strText.isEmpty())
        return;
    painter.setClipRect(rect);
    painter.setFont(font());
    painter.setPen(m_crText);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_strText);
}
