#pragma once

#include <QImage>
#include <QString>

// Loads one of the program's PNG images (a resource path such as
// ":/skin/button.png", or a file) as the skinned controls paint it: 32-bit
// ARGB, premultiplied. A missing or unreadable image gives a null image,
// which the controls draw as nothing.
QImage LoadPngResource(const QString& path);
