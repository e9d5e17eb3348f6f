#include "controls/LoadPngResource.h"

#include "controls/PremultiplyAlpha.h"

QImage LoadPngResource(const QString& path)
{
    QImage image;
    if (!image.load(path, "PNG"))
        return {};
    PremultiplyAlpha(image);
    return image;
}
