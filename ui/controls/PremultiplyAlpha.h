#pragma once

#include <QImage>

// Turns an image into 32-bit ARGB with its colour premultiplied by its alpha,
// ready to be blended over a background. Any other format (24-bit, indexed,
// straight 32-bit ARGB) is converted first, so the result is always
// Format_ARGB32_Premultiplied; each colour channel c of a pixel with alpha a
// becomes (c * a + 127) / 255, rounded to the nearest whole value. An image
// that is already premultiplied keeps its values (only its layout may
// change), and a null image stays null.
void PremultiplyAlpha(QImage& image);
