#pragma once

#include <QImage>
#include <QRect>

// Copies the rectangle rect of source into target, as a new image of the
// rectangle's size. The copy succeeds only when source has pixels and rect is
// a non-empty rectangle lying wholly inside it; otherwise target is left null
// and the answer is false, so no caller takes a slice that is not there.
bool CopyBackgroundRect(const QImage& source, QImage& target, const QRect& rect);
