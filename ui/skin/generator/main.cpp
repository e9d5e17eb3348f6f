// zv_skin_gen OUTPUT_DIR
//
// Draws every image of the player's skin (the list in skin/SkinImages.h)
// and writes it as OUTPUT_DIR/<name>.png. The output depends on nothing but
// this program: no system fonts, no time stamps, a seeded noise generator.

#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <string>

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtGui/QImage>

#include "ui/skin/SkinImages.h"
#include "ui/skin/generator/ControlImages.h"
#include "ui/skin/generator/IconImages.h"
#include "ui/skin/generator/LcdStrips.h"
#include "ui/skin/generator/SkinPainter.h"

namespace {

using skin_gen::ControlImages;
using skin_gen::IconImages;
using skin_gen::LcdStrips;

// Maps each image's name to the function that draws it. The name is both the key looked up for the
// image list and the stem of the file written, so it must match the list's spelling exactly. The
// table is built on the first call and holds functions, so an image is drawn only when
// WriteImage() asks for it.
const std::map<std::string, std::function<QImage()>>& Painters()
{
    static const std::map<std::string, std::function<QImage()>> painters{
        {"background", [] { return skin_gen::SkinPainter::Background(); }},
        {"button", [] { return ControlImages::Button(false); }},
        {"button_pressed", [] { return ControlImages::Button(true); }},
        {"led_off", [] { return ControlImages::Lamp(false); }},
        {"led_on", [] { return ControlImages::Lamp(true); }},
        {"seek_thumb", [] { return ControlImages::SeekThumb(false); }},
        {"seek_thumb_pressed", [] { return ControlImages::SeekThumb(true); }},
        {"list_icon", [] { return IconImages::ListMark(); }},
        {"drag", [] { return IconImages::DragIcon(16); }},
        {"drag_32", [] { return IconImages::DragIcon(32); }},
        {"playing", [] { return IconImages::PlayingIcon(); }},
        {"lcd_format_off", [] { return LcdStrips::FormatStrip(false); }},
        {"lcd_format_on", [] { return LcdStrips::FormatStrip(true); }},
        {"lcd_rates", [] { return LcdStrips::Rates(); }},
        {"lcd_bits", [] { return LcdStrips::Bits(); }},
        {"lcd_digits", [] { return LcdStrips::Digits(); }},
        {"mainframe", [] { return IconImages::AppIcon(32); }},
        {"mainframe_256", [] { return IconImages::AppIcon(256); }},
    };
    return painters;
}

// True when every pixel has full alpha.
bool IsOpaque(const QImage& image)
{
    // One known format lets each pixel be read as a QRgb. An image without an alpha channel gets
    // full alpha in the conversion and so passes.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 255) {
                return false;
            }
        }
    }
    return true;
}

// Draws, checks and saves one image. Each failure is reported on stderr and answered with false,
// and a failed check leaves no new file behind, since saving comes last.
bool WriteImage(const QDir& folder, const skin::SkinImageInfo& info)
{
    const std::string name(info.name);
    const auto painter = Painters().find(name);
    if (painter == Painters().end()) {
        std::fprintf(stderr, "zv_skin_gen: no painter for %s\n", name.c_str());
        return false;
    }
    QImage image = painter->second();
    if (image.width() != info.width || image.height() != info.height) {
        std::fprintf(stderr, "zv_skin_gen: %s is %dx%d, expected %dx%d\n", name.c_str(), image.width(),
                     image.height(), info.width, info.height);
        return false;
    }
    if (info.opaque) {
        // The check has to come before the conversion: RGB32 has no alpha, so a translucent pixel
        // would no longer be noticed afterwards.
        if (!IsOpaque(image)) {
            std::fprintf(stderr, "zv_skin_gen: %s must be opaque\n", name.c_str());
            return false;
        }
        image = image.convertToFormat(QImage::Format_RGB32);
    } else {
        image = image.convertToFormat(QImage::Format_ARGB32);
    }
    const QString path = folder.filePath(QString::fromStdString(name) + QStringLiteral(".png"));
    // Highest compression; QImage writes no time stamp and no text of its own.
    if (!image.save(path, "PNG", 0)) {
        std::fprintf(stderr, "zv_skin_gen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

// Exits with 0 when every image was written, 1 when something failed and 2 for a wrong command
// line. No QGuiApplication is created, so the painters must do without QPixmap and Qt's own text
// drawing, which need one.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zv_skin_gen OUTPUT_DIR\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Making the path "." creates the folder itself with any missing parents, and succeeds when it
    // already exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "zv_skin_gen: cannot make %s\n", argv[1]);
        return 1;
    }
    try {
        // Catches a painter whose name is not in the list, which the loop below would never ask
        // for. A difference fails the run but the listed images are still written.
        bool ok = Painters().size() == skin::kSkinImages.size();
        if (!ok) {
            std::fprintf(stderr, "zv_skin_gen: the painters and the image list differ\n");
        }
        for (const skin::SkinImageInfo& info : skin::kSkinImages) {
            // WriteImage() stands left of && so that it runs after an earlier failure too; the
            // other way round, the first failure would skip the remaining images.
            ok = WriteImage(folder, info) && ok;
        }
        return ok ? 0 : 1;
    } catch (const std::exception& error) {
        // An exception, such as PixelFont's for a character it lacks, ends the loop: images
        // already written stay, later ones are not drawn.
        std::fprintf(stderr, "zv_skin_gen: %s\n", error.what());
        return 1;
    }
}
