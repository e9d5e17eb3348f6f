#pragma once

#include <cstdint>

#include <QtGui/QImage>

namespace skin_gen {

// A brushed-metal plate: a vertical gradient from top to bottom colour,
// with horizontal streaks and a fine grain from a seeded generator, so the
// same seed always gives the same pixels.
QImage BrushedMetal(int width, int height, QRgb top, QRgb bottom, uint32_t seed);

}  // namespace skin_gen
