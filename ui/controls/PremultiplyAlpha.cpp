#include "ui/controls/PremultiplyAlpha.h"

#include <QPixelFormat>

namespace {

int Premultiplied(int c, int a)
{
    return (c * a + 127) / 255;
}

}  // namespace

void PremultiplyAlpha(QImage& image)
{
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied)
        return;
    if (image.pixelFormat().premultiplied() == QPixelFormat::Premultiplied) {
        // Premultiplied already, in another layout: only the layout changes.
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        return;
    }
    // Every other format is widened to straight 32-bit ARGB first, so the
    // loop below always walks 32-bit pixels.
    image.convertTo(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int a = qAlpha(pixel);
            if (a == 255)
                continue;
            line[x] = qRgba(Premultiplied(qRed(pixel), a), Premultiplied(qGreen(pixel), a),
                            Premultiplied(qBlue(pixel), a), a);
        }
    }
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
}
