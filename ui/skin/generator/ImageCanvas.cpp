/*
 * Provides the shared start and end of a drawing: a premultiplied canvas, which QPainter blends on
 * efficiently, and its conversion.
 */
#include "ui/skin/generator/ImageCanvas.h"

namespace skin_gen {

QImage Clear(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so this fill is required.
    image.fill(Qt::transparent);
    return image;
}

QImage Straight(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace skin_gen
