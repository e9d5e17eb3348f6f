/*
 * Blends two colours channel by channel, rounding each to the nearest whole value; the result is
 * opaque whatever alpha the inputs carry.
 */
#include "ui/skin/generator/Palette.h"

#include <cmath>

namespace skin_gen::palette {

QRgb Mix(QRgb a, QRgb b, double t)
{
    const auto channel = [t](int x, int y) {
        return static_cast<int>(std::lround(x + (y - x) * t));
    };
    return qRgb(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)), channel(qBlue(a), qBlue(b)));
}

}  // namespace skin_gen::palette
