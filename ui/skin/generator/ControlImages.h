#pragma once

#include <QtGui/QImage>

namespace skin_gen {

// The images that controls blend over their slice of the skin; all with
// straight (not premultiplied) alpha, as PNG stores it.
class ControlImages {
public:
    // 22 x 21 button overlays. Mostly clear in the middle, so the glyph of
    // the skin shows through: released adds a light rim and a gloss on the
    // upper half; pressed darkens the face and turns the rim into a shadow.
    static QImage Button(bool pressed);

    // 9 x 9 lamp: a dark green dome when off, a glowing one when on.
    static QImage Lamp(bool on);

    // 30 x 30 seek thumb: a round metal knob with a soft shadow, centred in
    // the image; pressed, it darkens a little and its centre lights up.
    static QImage SeekThumb(bool pressed);
};

}  // namespace skin_gen
