#pragma once

#include <QtGui/QImage>

#include "ui/skin/generator/PixelFont.h"

namespace skin_gen {

// Puts rendered texts onto an image, pixel by pixel (no antialiasing, so the
// pixel font stays crisp). The image is Format_RGB32 or Format_ARGB32; the
// pixels written are opaque.
class MaskPainter {
public:
    // Sets the text's pixels to the colour.
    static void Draw(QImage& image, const TextMask& mask, int x, int y, QRgb colour);

    // A lit display text: the pixels around the text are mixed towards the
    // lit colour (glow), then the text is set.
    static void DrawLit(QImage& image, const TextMask& mask, int x, int y, QRgb lit);

    // An engraved legend: a dark shadow one pixel below and to the right,
    // then the text.
    static void DrawEngraved(QImage& image, const TextMask& mask, int x, int y, QRgb colour, QRgb shadow);
};

}  // namespace skin_gen
