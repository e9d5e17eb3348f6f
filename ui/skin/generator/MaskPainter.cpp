/*
 * Stamps a TextMask onto an image in three styles: plain, with a glow around it, or with an
 * engraved shadow. The glow and shadow blend with the pixels already there, so the background must
 * be painted first; both styles finish by calling Draw for the text itself. Writes outside the
 * image are dropped, so text may overhang its edges.
 */
#include "ui/skin/generator/MaskPainter.h"

#include "ui/skin/generator/Palette.h"

namespace skin_gen {
namespace {

void MixPixel(QImage& image, int x, int y, QRgb towards, double t)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
        return;
    }
    image.setPixel(x, y, palette::Mix(image.pixel(x, y), towards, t));
}

void SetPixel(QImage& image, int x, int y, QRgb colour)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
        return;
    }
    // Forces the pixel opaque, whatever alpha the colour carries.
    image.setPixel(x, y, colour | 0xFF000000u);
}

}  // namespace

void MaskPainter::Draw(QImage& image, const TextMask& mask, int x, int y, QRgb colour)
{
    for (int my = 0; my < mask.height; ++my) {
        for (int mx = 0; mx < mask.width; ++mx) {
            if (mask.At(mx, my)) {
                SetPixel(image, x + mx, y + my, colour);
            }
        }
    }
}

void MaskPainter::DrawLit(QImage& image, const TextMask& mask, int x, int y, QRgb lit)
{
    constexpr double kSideGlow = 0.20;
    constexpr double kCornerGlow = 0.10;
    // The loops run one pixel beyond the mask on every side to reach the outer glow, so this
    // relies on mask.At reporting coordinates outside the mask as unset.
    for (int my = -1; my <= mask.height; ++my) {
        for (int mx = -1; mx <= mask.width; ++mx) {
            if (mask.At(mx, my)) {
                continue;
            }
            const int sides = mask.At(mx - 1, my) + mask.At(mx + 1, my) + mask.At(mx, my - 1) + mask.At(mx, my + 1);
            const int corners = mask.At(mx - 1, my - 1) + mask.At(mx + 1, my - 1) + mask.At(mx - 1, my + 1) +
                                mask.At(mx + 1, my + 1);
            // A pixel beside a straight stroke has one side and two corner neighbours set: 0.20 +
            // 2 * 0.10 = 0.40. The cap of 0.45 keeps narrow gaps inside letters darker than the
            // strokes.
            const double glow = std::min(0.45, sides * kSideGlow + corners * kCornerGlow);
            if (glow > 0.0) {
                MixPixel(image, x + mx, y + my, lit, glow);
            }
        }
    }
    Draw(image, mask, x, y, lit);
}

void MaskPainter::DrawEngraved(QImage& image, const TextMask& mask, int x, int y, QRgb colour, QRgb shadow)
{
    for (int my = 0; my < mask.height; ++my) {
        for (int mx = 0; mx < mask.width; ++mx) {
            // The shadow falls one pixel down and right, and is skipped where the text itself
            // covers that spot.
            if (mask.At(mx, my) && !mask.At(mx + 1, my + 1)) {
                MixPixel(image, x + mx + 1, y + my + 1, shadow, 0.75);
            }
        }
    }
    Draw(image, mask, x, y, colour);
}

}  // namespace skin_gen
