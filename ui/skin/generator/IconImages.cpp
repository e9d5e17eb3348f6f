/*
 * Draws the play list's marks and the application icon as vector shapes on a small design grid
 * that is scaled to the requested size. The two list marks share PlayTriangle and differ only in
 * size, while the drag and application icons scale the painter itself. Each drawing begins on a
 * Clear canvas and leaves through Straight after the painter has ended.
 */
#include "ui/skin/generator/IconImages.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include "ui/skin/generator/ImageCanvas.h"
#include "ui/skin/generator/Palette.h"

namespace skin_gen {
namespace {

// A play triangle in a square of the given size, with an edge.
QImage PlayTriangle(int size)
{
    QImage image = Clear(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Coordinates are laid out on a 16-unit grid. At size 20 a unit is 1.25 pixels, so the tip at
    // 13.5 lands on 16.875, and the outline, one unit wide, thickens in step.
    const double unit = size / 16.0;
    const QPolygonF triangle({QPointF(4.0 * unit, 2.5 * unit), QPointF(13.5 * unit, 8.0 * unit),
                              QPointF(4.0 * unit, 13.5 * unit)});
    painter.setPen(QPen(QColor(palette::kMarkEdge), unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient fill(0.0, 2.5 * unit, 0.0, 13.5 * unit);
    fill.setColorAt(0.0, QColor(palette::Mix(palette::kMarkFill, qRgb(255, 255, 255), 0.35)));
    fill.setColorAt(1.0, QColor(palette::kMarkFill));
    painter.setBrush(fill);
    painter.drawPolygon(triangle);
    painter.end();
    return Straight(image);
}

}  // namespace

QImage IconImages::ListMark()
{
    return PlayTriangle(16);
}

QImage IconImages::PlayingIcon()
{
    return PlayTriangle(20);
}

QImage IconImages::DragIcon(int size)
{
    QImage image = Clear(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Whole-number scaling keeps the flat rectangles on pixel edges: 1 for size 16, 2 for size 32.
    // A size that is not a multiple of 16 would not be filled, and one below 16 gives a scale of
    // 0.
    const int unit = size / 16;
    painter.scale(unit, unit);
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const QColor grey(128, 128, 128);
    const QColor teal(0, 128, 128);

    // A white area inset by one unit on a black one leaves a one-unit border.
    const auto card = [&](int left, int top) {
        painter.fillRect(QRect(left, top, 11, 9), black);
        painter.fillRect(QRect(left + 1, top + 1, 9, 7), white);
    };
    // The rear card goes first, so the front one covers their overlap and only its right and lower
    // parts stay visible.
    card(4, 6);
    card(1, 2);
    painter.fillRect(QRect(3, 4, 2, 1), teal);
    painter.fillRect(QRect(6, 4, 3, 1), grey);
    painter.fillRect(QRect(3, 6, 2, 1), teal);
    painter.fillRect(QRect(6, 6, 3, 1), grey);
    painter.fillRect(QRect(3, 8, 2, 1), teal);
    painter.fillRect(QRect(6, 8, 3, 1), grey);
    painter.end();
    return Straight(image);
}

QImage IconImages::AppIcon(int size)
{
    QImage image = Clear(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The design grid is 32 units, so size 256 draws at a scale of 8. Pen widths scale with it,
    // keeping the outlines in proportion.
    painter.scale(size / 32.0, size / 32.0);

    const QRectF tile(1.0, 1.0, 30.0, 30.0);
    QLinearGradient metal(tile.topLeft(), tile.bottomLeft());
    metal.setColorAt(0.0, QColor(86, 90, 97));
    metal.setColorAt(1.0, QColor(30, 32, 36));
    painter.setPen(QPen(QColor(14, 15, 17), 1.0));
    painter.setBrush(metal);
    painter.drawRoundedRect(tile, 6.0, 6.0);

    painter.setPen(QPen(QColor(palette::Mix(palette::kLcdGlass, palette::kLcdLit, 0.45)), 1.2));
    painter.setBrush(QColor(palette::kLcdGlass));
    painter.drawEllipse(QPointF(16.0, 16.0), 10.5, 10.5);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(palette::kLcdLit));
    // The corners average to (16, 16), which balances the triangle on the centre of the round
    // window.
    painter.drawPolygon(QPolygonF({QPointF(13.0, 10.5), QPointF(22.0, 16.0), QPointF(13.0, 21.5)}));
    painter.end();
    return Straight(image);
}

}  // namespace skin_gen
