#pragma once

#include <QtGui/QImage>

namespace skin_gen {

// A transparent canvas to paint an image with alpha on.
QImage Clear(int width, int height);

// The painted canvas as the file stores it: straight (not premultiplied) alpha.
QImage Straight(const QImage& image);

}  // namespace skin_gen
