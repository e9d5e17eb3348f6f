/*
 * Decodes strictly as PNG, whatever the path's suffix, then premultiplies the pixels.
 */
#include "ui/controls/LoadPngResource.h"

#include "ui/controls/PremultiplyAlpha.h"

QImage LoadPngResource(const QString& path)
{
    QImage image;
    if (!image.load(path, "PNG"))
        return {};
    PremultiplyAlpha(image);
    return image;
}
