/*
 * Sets source-over for one draw and then puts the painter's previous composition mode back, so the
 * caller's later drawing keeps its mode.
 */
#include "ui/controls/AlphaBlendImage.h"

#include <QPainter>

void AlphaBlendImage(QPainter& painter, const QPoint& topLeft, const QImage& image)
{
    if (image.isNull())
        return;
    const QPainter::CompositionMode previous = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(topLeft, image);
    painter.setCompositionMode(previous);
}
