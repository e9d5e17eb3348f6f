/*
 * Draws the button, lamp and seek thumb images with QPainter in translucent layers. Each method
 * starts from a Clear canvas, paints from the back to the front, ends the painter and returns the
 * Straight copy. The layers blend in the order they are painted, so moving a step changes what
 * covers what. The methods share no state; the pressed or lit flag only selects colours and
 * layers, and the image size stays the same.
 */
#include "ui/skin/generator/ControlImages.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>

#include "ui/skin/generator/ImageCanvas.h"
#include "ui/skin/generator/Palette.h"

namespace skin_gen {

QImage ControlImages::Button(bool pressed)
{
    QImage image = Clear(22, 21);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset puts the centre of the 1-pixel rim on pixel centres, so the straight
    // edges stay crisp and the stroke exactly reaches the 22 x 21 border.
    const QRectF face(0.5, 0.5, 21.0, 20.0);
    QPainterPath shape;
    shape.addRoundedRect(face, 3.0, 3.0);

    if (pressed) {
        painter.fillPath(shape, QColor(0, 0, 0, 60));
        QLinearGradient inner(face.topLeft(), face.bottomLeft());
        inner.setColorAt(0.0, QColor(0, 0, 0, 90));
        // The inner shadow has faded out a quarter of the way down, 5 of the face's 20 pixels,
        // which makes the button look sunken.
        inner.setColorAt(0.25, QColor(0, 0, 0, 0));
        painter.fillPath(shape, inner);
        QLinearGradient rim(face.topLeft(), face.bottomLeft());
        rim.setColorAt(0.0, QColor(0, 0, 0, 170));
        rim.setColorAt(1.0, QColor(255, 255, 255, 40));
        painter.setPen(QPen(QBrush(rim), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    } else {
        QLinearGradient gloss(face.topLeft(), face.bottomLeft());
        gloss.setColorAt(0.0, QColor(255, 255, 255, 52));
        // The close stops at 0.48 and 0.52 squeeze the end of the gloss into less than a pixel, so
        // it reads as an edge across the middle.
        gloss.setColorAt(0.48, QColor(255, 255, 255, 12));
        gloss.setColorAt(0.52, QColor(255, 255, 255, 0));
        gloss.setColorAt(1.0, QColor(0, 0, 0, 26));
        painter.fillPath(shape, gloss);
        QLinearGradient rim(face.topLeft(), face.bottomLeft());
        rim.setColorAt(0.0, QColor(255, 255, 255, 110));
        rim.setColorAt(0.5, QColor(255, 255, 255, 30));
        rim.setColorAt(1.0, QColor(0, 0, 0, 120));
        painter.setPen(QPen(QBrush(rim), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    painter.end();
    return Straight(image);
}

QImage ControlImages::Lamp(bool on)
{
    QImage image = Clear(9, 9);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre(4.5, 4.5);
    // The focal point lies up and left of the centre, so the brightest spot does too. The radius
    // of 4.4 slightly exceeds the 4.2 ellipse, so the last colour stop is just short of being
    // reached at the rim.
    QRadialGradient dome(centre, 4.4, QPointF(3.6, 3.4));
    if (on) {
        dome.setColorAt(0.0, QColor(palette::kLampOnCore));
        dome.setColorAt(0.45, QColor(palette::kLampOnBody));
        dome.setColorAt(1.0, QColor(palette::kLampOnEdge));
    } else {
        dome.setColorAt(0.0, QColor(palette::kLampOffBody).lighter(130));
        dome.setColorAt(0.6, QColor(palette::kLampOffBody));
        dome.setColorAt(1.0, QColor(palette::kLampOffEdge));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(dome);
    painter.drawEllipse(centre, 4.2, 4.2);
    painter.setBrush(QColor(255, 255, 255, on ? 150 : 60));
    painter.drawEllipse(QPointF(3.4, 3.1), 1.1, 0.8);
    painter.end();
    return Straight(image);
}

QImage ControlImages::SeekThumb(bool pressed)
{
    QImage image = Clear(30, 30);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre(15.0, 15.0);
    constexpr double kRadius = 10.5;

    // A soft shadow below the knob.
    painter.setPen(Qt::NoPen);
    // Four discs with radii 13.5 down to 10.5 overlap, so the shadow darkens inwards: one layer
    // covers about 13%, all four about 44%. The largest, centred at y 16.5, just touches the
    // bottom of the image at 30, so a larger one would be cut off.
    for (int ring = 0; ring < 4; ++ring) {
        painter.setBrush(QColor(0, 0, 0, 34));
        painter.drawEllipse(centre + QPointF(0.0, 1.5), kRadius + 3.0 - ring, kRadius + 3.0 - ring);
    }

    QRadialGradient metal(centre, kRadius, centre - QPointF(3.5, 4.5));
    metal.setColorAt(0.0, pressed ? QColor(186, 190, 196) : QColor(226, 229, 233));
    metal.setColorAt(0.7, pressed ? QColor(122, 126, 132) : QColor(150, 154, 160));
    metal.setColorAt(1.0, pressed ? QColor(84, 88, 94) : QColor(100, 104, 110));
    painter.setBrush(metal);
    painter.setPen(QPen(QColor(28, 30, 33), 1.0));
    painter.drawEllipse(centre, kRadius, kRadius);

    // The knob's dimple, lit in the display's colour while pressed.
    if (pressed) {
        painter.setPen(Qt::NoPen);
        // Replaces the colour's alpha with 0x60 for a faint halo around the lit centre. fromRgba
        // is needed because the QColor constructor taking a QRgb ignores alpha.
        painter.setBrush(QColor::fromRgba((palette::kLcdLit & 0x00FFFFFFu) | 0x60000000u));
        painter.drawEllipse(centre, 4.2, 4.2);
        painter.setBrush(QColor(palette::kLcdLit));
    } else {
        painter.setPen(QPen(QColor(255, 255, 255, 70), 1.0));
        painter.setBrush(QColor(62, 66, 72));
    }
    // Uses the pen and brush left by the branch above: no outline when pressed, a faint light ring
    // when released.
    painter.drawEllipse(centre, 2.6, 2.6);
    painter.end();
    return Straight(image);
}

}  // namespace skin_gen
