/*
 * Draws the display's digits and separator as antialiased polygons. DrawDigit() builds the same
 * seven upright shapes for every digit, slants and places them with one transform, and lets the
 * digit's bit pattern choose between lit and ghost colours. DrawSeparator() puts two squares
 * through the same transform, so they lean like the digits. Both save and restore the painter, so
 * the caller's pen, brush and render hints stay as they were.
 */
#include "ui/skin/generator/SevenSegment.h"

#include <array>

#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QPolygonF>
#include <QtGui/QTransform>

#include "ui/skin/generator/Palette.h"

namespace skin_gen {
namespace {

// Segment bits a (top), b (upper right), c (lower right), d (bottom),
// e (lower left), f (upper left), g (middle).
constexpr std::array<unsigned, 10> kDigitSegments = {
    0b0111111, 0b0000110, 0b1011011, 0b1001111, 0b1100110,
    0b1101101, 0b1111101, 0b0000111, 0b1111111, 0b1101111,
};

// The digit's box inside the cell and the segments' thickness.
constexpr double kLeft = 3.5;
constexpr double kRight = 16.5;
constexpr double kTop = 3.0;
constexpr double kBottom = 29.0;
constexpr double kThickness = 3.0;
constexpr double kGap = 0.7;
// The digit's top at y = 3 moves 0.09 * 13 = 1.17 to the right and its bottom at y = 29 as far to
// the left, so the box from 3.5 to 16.5 still fits the 20-pixel cell.
constexpr double kSlant = 0.09;

// The cell's transform: to the cell's origin, leaning forward about the
// cell's middle row (x' = x - slant * (y - middle)).
QTransform CellTransform(QPointF origin)
{
    const double middle = SevenSegment::kCellHeight / 2.0;
    return QTransform(1.0, 0.0, -kSlant, 1.0, origin.x() + kSlant * middle, origin.y());
}

// A segment from p to q along its centre line: a hexagon with pointed ends.
QPolygonF Segment(QPointF p, QPointF q)
{
    const double half = kThickness / 2.0;
    // The exact comparison works because both ends of a horizontal segment take y from the same
    // expression in Segments(). p must be the left or upper end, or the gap and the points would
    // turn the wrong way.
    const bool horizontal = p.y() == q.y();
    const QPointF along = horizontal ? QPointF(1.0, 0.0) : QPointF(0.0, 1.0);
    const QPointF across = horizontal ? QPointF(0.0, 1.0) : QPointF(1.0, 0.0);
    p += along * kGap;
    q -= along * kGap;
    return QPolygonF({p, p + along * half - across * half, q - along * half - across * half, q,
                      q - along * half + across * half, p + along * half + across * half});
}

std::array<QPolygonF, 7> Segments()
{
    const double half = kThickness / 2.0;
    const double middle = (kTop + kBottom) / 2.0;
    const QPointF topLeft(kLeft + half, kTop + half);
    const QPointF topRight(kRight - half, kTop + half);
    const QPointF midLeft(kLeft + half, middle);
    const QPointF midRight(kRight - half, middle);
    const QPointF bottomLeft(kLeft + half, kBottom - half);
    const QPointF bottomRight(kRight - half, kBottom - half);
    // The order is that of the bits in kDigitSegments: the digit 1 is 0b0000110, which lights
    // entries 1 and 2, the two on the right.
    return {Segment(topLeft, topRight),     Segment(topRight, midRight),  Segment(midRight, bottomRight),
            Segment(bottomLeft, bottomRight), Segment(midLeft, bottomLeft), Segment(topLeft, midLeft),
            Segment(midLeft, midRight)};
}

void Fill(QPainter& painter, const QPolygonF& shape, QRgb colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(colour));
    painter.drawPolygon(shape);
}

}  // namespace

void SevenSegment::DrawDigit(QPainter& painter, QPointF origin, int digit)
{
    // A digit outside 0 to 9 lights nothing, and the table is not read for it.
    const unsigned lit = digit >= 0 && digit <= 9 ? kDigitSegments[static_cast<size_t>(digit)] : 0u;
    const QTransform cell = CellTransform(origin);
    const std::array<QPolygonF, 7> segments = Segments();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (size_t i = 0; i < segments.size(); ++i) {
        const QPolygonF shape = cell.map(segments[i]);
        if ((lit >> i) & 1u) {
            // A soft halo first, then the segment itself.
            painter.setPen(QPen(QColor(palette::Mix(palette::kLcdGlass, palette::kLcdLit, 0.22)), 1.6,
                                Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // Half of the 1.6 pen lies outside the shape; the fill that follows covers the inner
            // half and leaves a rim of 0.8.
            painter.setBrush(Qt::NoBrush);
            painter.drawPolygon(shape);
            Fill(painter, shape, palette::kLcdLit);
        } else {
            Fill(painter, shape, palette::kLcdGhost);
        }
    }
    painter.restore();
}

void SevenSegment::DrawSeparator(QPainter& painter, QPointF origin, bool lit)
{
    const QTransform cell = CellTransform(origin);
    const double size = kThickness + 0.4;
    const double x = kCellWidth / 2.0 - size / 2.0;
    const double middle = (kTop + kBottom) / 2.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Each dot is centred halfway between the middle and one end, then half a pixel inwards: (3 +
    // 16) / 2 + 0.5 = 10 and (16 + 29) / 2 - 0.5 = 22, six pixels either side of 16.
    for (double y : {(kTop + middle) / 2.0 + 0.5, (middle + kBottom) / 2.0 - 0.5}) {
        const QPolygonF dot = cell.map(QPolygonF(QRectF(x, y - size / 2.0, size, size)));
        if (lit) {
            painter.setPen(QPen(QColor(palette::Mix(palette::kLcdGlass, palette::kLcdLit, 0.22)), 1.6,
                                Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolygon(dot);
        }
        Fill(painter, dot, lit ? palette::kLcdLit : palette::kLcdGhost);
    }
    painter.restore();
}

}  // namespace skin_gen
