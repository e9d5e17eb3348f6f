#include "ui/controls/StatusTextArea.h"

#include <QPainter>

CStatusTextArea::CStatusTextArea(QWidget* parent)
    : QWidget(parent)
{
}

void CStatusTextArea::SetWindowText(const QString& strText)
{
    m_strText = strText;
    // Repainting the parent's rectangle under the control paints the skin
    // there first and the control over it.
    if (QWidget* parent = parentWidget(); parent != nullptr && !isWindow())
        parent->repaint(geometry());
    else
        repaint();
}

void CStatusTextArea::paintEvent(QPaintEvent*)
{
    if (m_strText.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_strText);
}
