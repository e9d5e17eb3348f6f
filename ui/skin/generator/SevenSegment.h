#pragma once

#include <QtCore/QPointF>

class QPainter;

namespace skin_gen {

// The time glyphs of the display: seven-segment digits and the separator,
// each in a 20 x 32 cell, with a slight forward slant. Unlit segments show as
// a faint ghost, as on a real display; the skin draws the same ghost into the
// display's blank cells so that a blank cell matches its neighbours.
class SevenSegment {
public:
    static constexpr int kCellWidth = 20;
    static constexpr int kCellHeight = 32;

    // A digit 0-9 with its cell's top-left at origin; -1 draws the ghost of
    // all seven segments and lights none.
    static void DrawDigit(QPainter& painter, QPointF origin, int digit);

    // The separator (two dots), lit or as a ghost.
    static void DrawSeparator(QPainter& painter, QPointF origin, bool lit);
};

}  // namespace skin_gen
