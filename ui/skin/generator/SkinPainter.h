#pragma once

#include <QtGui/QImage>

namespace skin_gen {

// The form's 709 x 567 skin: a dark brushed faceplate with the recessed
// display window, the seek groove, the five transport button faces with
// their glyphs, the lamp sockets, the frame of the play list and the
// engraved legends, each under the control that the form places there.
class SkinPainter {
public:
    static QImage Background();
};

}  // namespace skin_gen
