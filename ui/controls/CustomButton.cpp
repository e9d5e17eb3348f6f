/*
 * Draws a button as two layers, the skin slice kept from the parent's background and over it an
 * overlay chosen by isDown(), while the setters just store their input and leave the drawing to a
 * later paintEvent.
 */
#include "ui/controls/CustomButton.h"

#include <QPainter>

#include "ui/controls/AlphaBlendImage.h"
#include "ui/controls/PremultiplyAlpha.h"

CCustomButton::CCustomButton(int nCommandId, QWidget* parent)
    : QAbstractButton(parent)
    , m_nCommandId(nCommandId)
{
    // The identifier is read at the click, so a later SetCommandId needs no new connection.
    connect(this, &QAbstractButton::clicked, this, [this] { emit commandIssued(m_nCommandId); });
}

void CCustomButton::SetImages(const QImage& imgNormal, const QImage& imgPressed)
{
    m_imgNormal = imgNormal;
    m_imgPressed = imgPressed;
    PremultiplyAlpha(m_imgNormal);
    PremultiplyAlpha(m_imgPressed);
    update();
}

bool CCustomButton::SetParentBackground(const QImage& parentBackground)
{
    const bool ready = m_background.CaptureUnder(*this, parentBackground);
    update();
    return ready;
}

void CCustomButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawItem(painter);
}

void CCustomButton::DrawItem(QPainter& painter)
{
    if (!m_background.IsReady())
        return;
    m_background.Paint(painter);
    AlphaBlendImage(painter, QPoint(0, 0), isDown() ? m_imgPressed : m_imgNormal);
}
