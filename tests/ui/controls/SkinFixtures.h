#pragma once

#include <QImage>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdlib>

// Small images made by the tests of the skinned controls, and the pixels
// those controls are expected to paint from them.
namespace skin_fixtures {

// An opaque skin whose pixels tell their place: red is x, green is y (each
// modulo 256), blue marks the 256-pixel band of x.
inline QImage MakeSkin(const QSize& size)
{
    QImage skin(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            skin.setPixel(x, y, qRgb(x % 256, y % 256, 0x20 + 0x40 * ((x / 256) % 4)));
    return skin;
}

// An image of one colour, straight (not premultiplied) alpha.
inline QImage MakeUniform(const QSize& size, QRgb straightArgb)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(straightArgb);
    return image;
}

// The pixel as stored (premultiplied) in a Format_ARGB32_Premultiplied image.
inline QRgb RawPixel(const QImage& image, int x, int y)
{
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

// A straight-alpha overlay pixel premultiplied as (c * a + 127) / 255 and
// blended source-over onto an opaque background pixel.
inline QRgb BlendOver(QRgb overlay, QRgb background)
{
    const int a = qAlpha(overlay);
    const auto channel = [a](int source, int dest) {
        const int premultiplied = (source * a + 127) / 255;
        return premultiplied + (dest * (255 - a) + 127) / 255;
    };
    return qRgba(channel(qRed(overlay), qRed(background)), channel(qGreen(overlay), qGreen(background)),
                 channel(qBlue(overlay), qBlue(background)), 255);
}

// Equal within one step per channel (blending rounds a little differently
// from one painting path to another).
inline bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
           std::abs(qBlue(a) - qBlue(b)) <= 1 && std::abs(qAlpha(a) - qAlpha(b)) <= 1;
}

inline QString Describe(QRgb pixel)
{
    return QString::asprintf("argb(%d, %d, %d, %d)", qAlpha(pixel), qRed(pixel), qGreen(pixel), qBlue(pixel));
}

// What the widget paints itself, onto an image filled with marker: no
// background is filled for it and no children are drawn.
inline QImage RenderOver(QWidget& widget, QRgb marker)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(marker);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

}  // namespace skin_fixtures
