/*
 * Clears target before any check, so a refused copy cannot leave an earlier image behind.
 */
#include "ui/controls/CopyBackgroundRect.h"

bool CopyBackgroundRect(const QImage& source, QImage& target, const QRect& rect)
{
    target = QImage();
    if (source.isNull() || rect.isEmpty() || !source.rect().contains(rect))
        return false;
    target = source.copy(rect);
    return !target.isNull();
}
