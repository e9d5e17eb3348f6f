#pragma once

#include <QImage>
#include <QPoint>

class QPainter;

// Blends image over what the painter already holds, source over, with its
// top-left corner at topLeft and at the image's own size (never scaled). The
// image is expected premultiplied (see PremultiplyAlpha). A null image draws
// nothing.
void AlphaBlendImage(QPainter& painter, const QPoint& topLeft, const QImage& image);
