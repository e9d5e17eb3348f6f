/*
 * Builds the display's strips on opaque glass-coloured images. Text goes from PixelFont::Render to
 * MaskPainter, while the time glyphs are painted by SevenSegment. Positions in a strip are fixed
 * by table order and the pitch constants, so code that copies a part out must use the same
 * numbers.
 */
#include "ui/skin/generator/LcdStrips.h"

#include <array>
#include <string_view>

#include <QtGui/QPainter>

#include "ui/skin/generator/MaskPainter.h"
#include "ui/skin/generator/Palette.h"
#include "ui/skin/generator/PixelFont.h"
#include "ui/skin/generator/SevenSegment.h"

namespace skin_gen {
namespace {

struct FormatCell {
    std::string_view name;
    int x;
    int width;
};

// The cells adjoin without gaps: each x is the previous x plus width, and the last ends at 130 +
// 25 = 155, the strip's width. Changing one width means moving the cells after it.
constexpr std::array<FormatCell, 5> kFormatCells{{
    {"WAVE", 0, 36},
    {"FLAC", 36, 35},
    {"MP3", 71, 31},
    {"DSF", 102, 28},
    {"DFF", 130, 25},
}};

// A label's index decides its row, so inserting or reordering entries moves the others. The
// eleventh starts at y 9 + 10 * 21 = 219 and its 11 rows end inside the height of 242.
constexpr std::array<std::string_view, 11> kRateLabels{
    "32kHz", "44.1kHz", "48kHz", "88.2kHz", "96kHz", "176.4kHz", "192kHz", "352.8kHz", "384kHz", "DSD64", "DSD128",
};

constexpr std::array<std::string_view, 4> kBitLabels{"16bit", "20bit", "24bit", "32bit"};

// The pitch leaves 10 rows of plain glass between labels, room for the one-pixel glow that DrawLit
// adds around the text.
constexpr int kLabelRowPitch = 21;
constexpr int kLabelHeight = 11;

QImage Glass(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(palette::kLcdGlass);
    return image;
}

// A one-pixel frame with its corners left out, so it reads as rounded.
void DrawCellFrame(QImage& image, int left, int top, int width, int height, QRgb colour)
{
    const int right = left + width - 1;
    const int bottom = top + height - 1;
    // Starting one pixel in and stopping before the far edge skips the corners; the vertical loop
    // does the same.
    for (int x = left + 1; x < right; ++x) {
        image.setPixel(x, top, colour);
        image.setPixel(x, bottom, colour);
    }
    for (int y = top + 1; y < bottom; ++y) {
        image.setPixel(left, y, colour);
        image.setPixel(right, y, colour);
    }
}

// Label texts start one pixel inside their rectangle and are centred
// vertically in its 11 rows.
QImage LabelStrip(int width, int height, int labelX, int firstLabelY, const auto& labels)
{
    QImage image = Glass(width, height);
    int y = firstLabelY;
    for (std::string_view label : labels) {
        const TextMask text = PixelFont::Render(label);
        MaskPainter::DrawLit(image, text, labelX + 1, y + (kLabelHeight - PixelFont::kHeight) / 2, palette::kLcdLit);
        y += kLabelRowPitch;
    }
    return image;
}

}  // namespace

QImage LcdStrips::FormatStrip(bool lit)
{
    QImage image = Glass(155, 15);
    for (const FormatCell& cell : kFormatCells) {
        const TextMask text = PixelFont::Render(cell.name);
        const int x = cell.x + (cell.width - text.width) / 2;
        const int y = (image.height() - text.height) / 2;
        if (lit) {
            // The frame is inset by one pixel on each side, so neighbours never touch: WAVE's
            // covers x 1 to 34 and FLAC's starts at 37, leaving two columns of glass.
            DrawCellFrame(image, cell.x + 1, 1, cell.width - 2, image.height() - 2,
                          palette::Mix(palette::kLcdGlass, palette::kLcdLit, 0.38));
            MaskPainter::DrawLit(image, text, x, y, palette::kLcdLit);
        } else {
            // Unlit names are drawn without the glow but at the same x and y, so switching between
            // the strips does not shift the text.
            MaskPainter::Draw(image, text, x, y, palette::kLcdGhost);
        }
    }
    return image;
}

QImage LcdStrips::Rates()
{
    return LabelStrip(75, 242, 9, 9, kRateLabels);
}

QImage LcdStrips::Bits()
{
    return LabelStrip(52, 97, 10, 11, kBitLabels);
}

QImage LcdStrips::Digits()
{
    QImage image = Glass(220, 32);
    QPainter painter(&image);
    for (int digit = 0; digit <= 9; ++digit) {
        SevenSegment::DrawDigit(painter, QPointF(SevenSegment::kCellWidth * digit, 0.0), digit);
    }
    // The separator takes the eleventh cell, index 10, directly after digit 9.
    SevenSegment::DrawSeparator(painter, QPointF(SevenSegment::kCellWidth * 10, 0.0), true);
    return image;
}

}  // namespace skin_gen
