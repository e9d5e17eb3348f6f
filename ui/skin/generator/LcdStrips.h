#pragma once

#include <QtGui/QImage>

namespace skin_gen {

// The display's label strips and time glyphs. All opaque, on the display's
// glass colour, so that the display can copy any part of them straight onto
// the glass of the skin.
class LcdStrips {
public:
    // 155 x 15: WAVE, FLAC, MP3, DSF and DFF in their cells (x 0, 36, 71,
    // 102, 130; widths 36, 35, 31, 28, 25). Unlit, the names are a faint
    // ghost; lit, each name glows inside a thin frame of its own cell.
    static QImage FormatStrip(bool lit);

    // 75 x 242: eleven sample-rate labels, label i in the 58 x 11 rectangle
    // at (9, 9 + 21 i).
    static QImage Rates();

    // 52 x 97: four bit-depth labels, label i in the 32 x 11 rectangle at
    // (10, 11 + 21 i).
    static QImage Bits();

    // 220 x 32: the digits 0 to 9 in 20-pixel cells at x = 20 d, the
    // separator at x = 200.
    static QImage Digits();
};

}  // namespace skin_gen
