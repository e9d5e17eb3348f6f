/*
 * Draws a lamp from its kept skin slice and one of two images picked by m_nState; the setters
 * store new data and request a repaint, which paintEvent hands to DrawItem.
 */
#include "ui/controls/CustomLED.h"

#include <QPainter>

#include "ui/controls/AlphaBlendImage.h"
#include "ui/controls/PremultiplyAlpha.h"

CCustomLED::CCustomLED(QWidget* parent)
    : QWidget(parent)
{
}

void CCustomLED::SetImages(const QImage& imgOff, const QImage& imgOn)
{
    m_imgOff = imgOff;
    m_imgOn = imgOn;
    // Converts the lamp's own copies: QImage detaches on writing, so the caller's images keep
    // their pixels.
    PremultiplyAlpha(m_imgOff);
    PremultiplyAlpha(m_imgOn);
    update();
}

void CCustomLED::SetState(int nState)
{
    m_nState = nState;
    update();
}

bool CCustomLED::SetParentBackground(const QImage& parentBackground)
{
    const bool ready = m_background.CaptureUnder(*this, parentBackground);
    update();
    return ready;
}

void CCustomLED::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawItem(painter);
}

void CCustomLED::DrawItem(QPainter& painter)
{
    if (!m_background.IsReady())
        return;
    m_background.Paint(painter);
    AlphaBlendImage(painter, QPoint(0, 0), m_nState != 0 ? m_imgOn : m_imgOff);
}
