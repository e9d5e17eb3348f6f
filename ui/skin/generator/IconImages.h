#pragma once

#include <QtGui/QImage>

namespace skin_gen {

// The play list's marks and the application icon.
class IconImages {
public:
    // 16 x 16 playing mark of the list: a green play triangle with a dark
    // edge, readable on white, grey and highlighted rows.
    static QImage ListMark();

    // The drag image, 16 or 32 pixels: two stacked list cards, drawn in a
    // few flat colours without antialiasing (a 16-colour icon).
    static QImage DragIcon(int size);

    // 20 x 20 icon of the list's image list (it sets the row height).
    static QImage PlayingIcon();

    // The application icon at the given size: a graphite tile with a round
    // display window and a lit play triangle.
    static QImage AppIcon(int size);
};

}  // namespace skin_gen
