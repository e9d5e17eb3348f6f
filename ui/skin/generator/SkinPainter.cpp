/*
 * Paints the form's whole background in layers, back to front. Background() starts from the
 * brushed metal, lets one antialiasing QPainter add the edge, screws, display, seek groove,
 * buttons, lamp sockets and list frame, and sets the pixel-font legends last, directly on the
 * image. The sunken look comes from translucent black above and white below a shape, so the order
 * of drawing inside each helper matters. Controls take their positions from the layout constants,
 * while the screws, the maker's plate and the rule's row use literal coordinates.
 */
#include "ui/skin/generator/SkinPainter.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>

#include "ui/skin/generator/BrushedMetal.h"
#include "ui/skin/generator/FormLayout.h"
#include "ui/skin/generator/MaskPainter.h"
#include "ui/skin/generator/Palette.h"
#include "ui/skin/generator/PixelFont.h"
#include "ui/skin/generator/SevenSegment.h"

namespace skin_gen {
namespace {

// A constant, so that each run hands BrushedMetal() the same seed.
constexpr uint32_t kPanelSeed = 0x5A17u;

QColor Shade(int alpha)
{
    return QColor(0, 0, 0, alpha);
}

QColor Light(int alpha)
{
    return QColor(255, 255, 255, alpha);
}

// Both ends are included, hence the + 1: x1 = 0 and x2 = 708 fill 709 pixels. A filled rectangle
// on whole pixels stays sharp although the painter's antialiasing is on.
void HorizontalLine(QPainter& painter, int x1, int x2, int y, const QColor& colour)
{
    painter.fillRect(QRect(x1, y, x2 - x1 + 1, 1), colour);
}

void VerticalLine(QPainter& painter, int x, int y1, int y2, const QColor& colour)
{
    painter.fillRect(QRect(x, y1, 1, y2 - y1 + 1), colour);
}

// The plate's own edge: lit from above.
void DrawPlateEdge(QPainter& painter)
{
    const int right = layout::kFormWidth - 1;
    const int bottom = layout::kFormHeight - 1;
    HorizontalLine(painter, 0, right, 0, Light(46));
    VerticalLine(painter, 0, 0, bottom, Light(26));
    HorizontalLine(painter, 0, right, bottom, Shade(110));
    VerticalLine(painter, right, 0, bottom, Shade(80));
}

// A recess around a rectangle: shadow on the upper and left edges outside
// it, a thin light line on the lower and right ones.
void DrawRecessEdges(QPainter& painter, const QRect& inner, int depth)
{
    for (int i = 1; i <= depth; ++i) {
        // The shadow fades outwards: with a depth of 2 the ring next to the rectangle gets alpha
        // 130 and the outer one 65. The rings start one pixel outside, so the rectangle itself
        // stays unpainted.
        const int alpha = 130 / i;
        HorizontalLine(painter, inner.left() - i, inner.right() + i, inner.top() - i, Shade(alpha));
        VerticalLine(painter, inner.left() - i, inner.top() - i, inner.bottom() + i, Shade(alpha));
    }
    // The light lines lie one pixel beyond the deepest ring, which for a depth of 2 is the third
    // pixel outside the rectangle.
    HorizontalLine(painter, inner.left() - depth, inner.right() + depth, inner.bottom() + depth + 1, Light(30));
    VerticalLine(painter, inner.right() + depth + 1, inner.top() - depth, inner.bottom() + depth + 1, Light(22));
}

void DrawScrew(QPainter& painter, QPointF centre)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Shade(90));
    // The shadow's offset is one pixel long, so it reaches 5.2 to the lower right but only 3.2 to
    // the upper left, where the head of radius 3.6 hides it.
    painter.drawEllipse(centre + QPointF(0.6, 0.8), 4.2, 4.2);
    // The gradient's centre lies up and left of the screw's, so the head is brightest on that
    // side, in keeping with the shadow.
    QRadialGradient metal(centre - QPointF(1.2, 1.4), 5.0);
    metal.setColorAt(0.0, QColor(128, 132, 138));
    metal.setColorAt(1.0, QColor(58, 61, 66));
    painter.setBrush(metal);
    painter.drawEllipse(centre, 3.6, 3.6);
    painter.setPen(QPen(QColor(28, 30, 33), 1.1, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(centre + QPointF(-2.4, 1.0), centre + QPointF(2.4, -1.0));
}

// The display: a dark bezel around the glass, the glass itself filling the
// display's rectangle, an inner shadow along the glass's upper and left
// edges, and the ghost of every time cell.
void DrawDisplayWindow(QPainter& painter)
{
    const QRect glass = layout::kLcd;
    const QRectF bezel = QRectF(glass).adjusted(-5.5, -5.5, 5.5, 5.5);

    painter.setPen(Qt::NoPen);
    // The light copy one pixel lower and the dark copy one pixel higher go first; the opaque rim
    // then covers them except for a thin lip below and above.
    painter.setBrush(Light(26));
    painter.drawRoundedRect(bezel.translated(0.0, 1.0), 5.0, 5.0);
    painter.setBrush(Shade(150));
    painter.drawRoundedRect(bezel.translated(0.0, -1.0), 5.0, 5.0);
    QLinearGradient rim(bezel.topLeft(), bezel.bottomLeft());
    rim.setColorAt(0.0, QColor(12, 13, 15));
    rim.setColorAt(1.0, QColor(26, 28, 31));
    painter.setBrush(rim);
    painter.drawRoundedRect(bezel, 5.0, 5.0);

    // The bezel was filled across the glass's area too, so the glass has to come after it, and the
    // inner shadow after the glass.
    painter.fillRect(glass, QColor(palette::kLcdGlass));
    HorizontalLine(painter, glass.left(), glass.right(), glass.top(), Shade(110));
    HorizontalLine(painter, glass.left(), glass.right(), glass.top() + 1, Shade(45));
    VerticalLine(painter, glass.left(), glass.top(), glass.bottom(), Shade(80));
    VerticalLine(painter, glass.left() + 1, glass.top(), glass.bottom(), Shade(30));

    const QColor ghost(palette::kLcdGhost);
    // A rule between the labels and the time digits.
    const int ruleX = glass.left() + layout::kDigitCellsX - 10;
    // The rule runs over rows 2 to 29 of the 32-pixel cells, 28 pixels in all.
    VerticalLine(painter, ruleX, glass.top() + layout::kDigitCellsY + 2, glass.top() + layout::kDigitCellsY + 29, ghost);

    for (int cell = 0; cell < layout::kDigitCellCount; ++cell) {
        // The cells stand side by side without a gap: cell 3 starts 3 * 20 = 60 pixels right of
        // cell 0. Any change to this step must also suit whatever is drawn over these cells.
        const QPointF origin(glass.left() + layout::kDigitCellsX + SevenSegment::kCellWidth * cell,
                             glass.top() + layout::kDigitCellsY);
        if (layout::IsSeparatorCell(cell)) {
            SevenSegment::DrawSeparator(painter, origin, false);
        } else {
            SevenSegment::DrawDigit(painter, origin, -1);
        }
    }
}

// The groove under the seek bar's hit area, a little longer at both ends so
// the thumb sits on it at 0 and at the end.
void DrawSeekGroove(QPainter& painter)
{
    // The hit area is relative to the seek bar's own corner, so it is moved to form coordinates
    // first.
    const QRect hit = layout::kSeekHitArea.translated(layout::kSeekBar.topLeft());
    // QRect::center() gives a whole pixel row; starting 2 above it with a height of 5 puts that
    // row in the middle of the groove. Adding 14 to the width makes up for the 7 on the left and
    // leaves 7 on the right.
    const QRectF groove(hit.left() - 7.0, hit.center().y() - 2.0, hit.width() + 14.0, 5.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Light(34));
    painter.drawRoundedRect(groove.translated(0.0, 1.0), 2.5, 2.5);
    painter.setBrush(QColor(palette::kRecess));
    painter.drawRoundedRect(groove, 2.5, 2.5);
    painter.setBrush(Shade(120));
    painter.drawRoundedRect(QRectF(groove.left() + 1.0, groove.top(), groove.width() - 2.0, 1.5), 0.75, 0.75);
}

// The shapes are given as offsets from the centre. Previous and Next mirror each other: the bar
// covers 3.5 to 5.5 on its side and the triangle's tip stops at 3.0, which leaves a gap of half a
// pixel.
void DrawTransportGlyph(QPainter& painter, layout::Transport role, QPointF centre)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(palette::kButtonGlyph));
    const double cx = centre.x();
    const double cy = centre.y();
    switch (role) {
    case layout::Transport::Stop:
        painter.drawRect(QRectF(cx - 4.0, cy - 4.0, 8.0, 8.0));
        break;
    case layout::Transport::Play:
        // The triangle spans 3.5 to the left and 5 to the right, so its box sits 0.75 right of the
        // centre to balance its heavy left side.
        painter.drawPolygon(QPolygonF({QPointF(cx - 3.5, cy - 5.0), QPointF(cx + 5.0, cy), QPointF(cx - 3.5, cy + 5.0)}));
        break;
    case layout::Transport::Pause:
        painter.drawRect(QRectF(cx - 4.5, cy - 4.5, 3.0, 9.0));
        painter.drawRect(QRectF(cx + 1.5, cy - 4.5, 3.0, 9.0));
        break;
    case layout::Transport::Previous:
        painter.drawRect(QRectF(cx - 5.5, cy - 4.5, 2.0, 9.0));
        painter.drawPolygon(QPolygonF({QPointF(cx + 4.5, cy - 4.5), QPointF(cx - 3.0, cy), QPointF(cx + 4.5, cy + 4.5)}));
        break;
    case layout::Transport::Next:
        painter.drawRect(QRectF(cx + 3.5, cy - 4.5, 2.0, 9.0));
        painter.drawPolygon(QPolygonF({QPointF(cx - 4.5, cy - 4.5), QPointF(cx + 3.0, cy), QPointF(cx - 4.5, cy + 4.5)}));
        break;
    }
}

// A button's face: a recessed well, the face with a soft vertical shading,
// and the transport glyph in its middle. The overlay images add the rim and
// the pressed look over this.
void DrawButtonFace(QPainter& painter, const layout::ButtonPlace& place)
{
    // Only the corner comes from the place's rectangle; the size is the fixed face size, so the
    // rectangle may differ in height without stretching the face.
    const QRectF face(place.rect.left(), place.rect.top(), layout::kButtonFaceWidth, layout::kButtonFaceHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Light(26));
    // The light shape reaches 2 pixels below the face and the dark one only 1, so a one-pixel
    // light lip stays visible under the well.
    painter.drawRoundedRect(face.adjusted(-1.5, -0.5, 1.5, 2.0), 4.0, 4.0);
    painter.setBrush(Shade(150));
    painter.drawRoundedRect(face.adjusted(-1.5, -1.5, 1.5, 1.0), 4.0, 4.0);
    QLinearGradient shading(face.topLeft(), face.bottomLeft());
    shading.setColorAt(0.0, QColor(palette::kButtonFaceTop));
    shading.setColorAt(1.0, QColor(palette::kButtonFaceBottom));
    painter.setBrush(shading);
    painter.drawRoundedRect(face, 3.0, 3.0);
    DrawTransportGlyph(painter, place.role, face.center());
}

void DrawLampSocket(QPainter& painter, const QRect& lamp)
{
    // The conversion to QRectF keeps the true centre. For a lamp at 10 with a width of 12,
    // QRect::center() would give 15, half of 10 + 21 rounded down, instead of 16.
    const QPointF centre = QRectF(lamp).center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Light(30));
    // The light disc ends 0.7 + 5.5 = 6.2 below the centre and the dark one 5.3, so about 0.9 of
    // light shows at the bottom.
    painter.drawEllipse(centre + QPointF(0.0, 0.7), 5.5, 5.5);
    painter.setBrush(Shade(170));
    painter.drawEllipse(centre, 5.3, 5.3);
}

// A long engraved line: dark, with a light line under it.
void DrawEngravedRule(QPainter& painter, int x1, int x2, int y)
{
    HorizontalLine(painter, x1, x2, y, Shade(100));
    HorizontalLine(painter, x1, x2, y + 1, Light(24));
}

void DrawLegend(QImage& image, std::string_view text, int centreX, int top)
{
    const TextMask mask = PixelFont::Render(text);
    // The halved width is rounded down: a text 23 pixels wide starts 11 left of centreX.
    MaskPainter::DrawEngraved(image, mask, centreX - mask.width / 2, top, palette::kLegend, palette::kEngraveShadow);
}

void DrawLegends(QImage& image)
{
    // The maker's plate at the upper left.
    const TextMask brand = PixelFont::Render("ZARN VANTOR", 2);
    // The accent line in Background() measures this same string at scale 1 and doubles it, so the
    // text, the scale and the left edge of 30 have to be changed in both places.
    MaskPainter::DrawEngraved(image, brand, 30, 60, palette::kLegendBright, palette::kEngraveShadow);
    const TextMask subtitle = PixelFont::Render("HIGH RESOLUTION AUDIO");
    MaskPainter::DrawEngraved(image, subtitle, 30, 88, palette::kLegend, palette::kEngraveShadow);

    for (const layout::ButtonPlace& place : layout::kButtons) {
        // The legend is centred on the face's width but stands 3 pixels below the whole place
        // rectangle, not below the face.
        DrawLegend(image, place.legend, place.rect.left() + layout::kButtonFaceWidth / 2,
                   place.rect.top() + place.rect.height() + 3);
    }
    const TextMask list = PixelFont::Render("PLAYLIST");
    // The 7-pixel text starts 14 above the list and so ends 7 rows clear of it, outside the
    // two-pixel recess.
    MaskPainter::DrawEngraved(image, list, layout::kPlaylist.left() + 2, layout::kPlaylist.top() - 14,
                              palette::kLegend, palette::kEngraveShadow);
}

}  // namespace

QImage SkinPainter::Background()
{
    QImage image = BrushedMetal(layout::kFormWidth, layout::kFormHeight, palette::kPanelTop, palette::kPanelBottom,
                                kPanelSeed);
    {
        // The painter lives only in this block, so that it has let go of the image before
        // DrawLegends() writes pixels into it and the image is returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        DrawPlateEdge(painter);
        // Each screw is 10.5 from its two edges: 709 - 10.5 = 698.5 and 567 - 10.5 = 556.5. These
        // numbers do not follow the layout constants, so a new form size needs new ones here.
        for (QPointF corner : {QPointF(10.5, 10.5), QPointF(698.5, 10.5), QPointF(10.5, 556.5), QPointF(698.5, 556.5)}) {
            DrawScrew(painter, corner);
        }
        // The brand's accent: a thin line in the display's colour.
        painter.fillRect(QRect(30, 80, PixelFont::TextWidth("ZARN VANTOR") * 2, 1),
                         QColor(palette::Mix(palette::kPanelTop, palette::kLcdLit, 0.45)));
        DrawDisplayWindow(painter);
        DrawSeekGroove(painter);
        for (const layout::ButtonPlace& place : layout::kButtons) {
            DrawButtonFace(painter, place);
        }
        for (const QRect& lamp : layout::kLamps) {
            DrawLampSocket(painter, lamp);
        }
        DrawEngravedRule(painter, layout::kPlaylist.left(), layout::kPlaylist.right(), 166);
        DrawRecessEdges(painter, layout::kPlaylist, 2);
    }
    DrawLegends(image);
    return image;
}

}  // namespace skin_gen
