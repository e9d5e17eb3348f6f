#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace skin_gen {

// A rendered text: one byte per pixel, 1 where the text is set.
struct TextMask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;

    bool At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && bits[static_cast<size_t>(y * width + x)] != 0;
    }
};

// The built-in 5 x 7 proportional pixel font of the legends and the display
// labels: digits, capitals, the few small letters of "kHz" and "bit", and
// ". : - /" and the blank. No system font is involved, so the images come
// out the same everywhere.
class PixelFont {
public:
    static constexpr int kHeight = 7;

    // Width of the text at scale 1: glyph widths plus one blank column
    // between glyphs. Throws std::invalid_argument for a character the font
    // does not have.
    static int TextWidth(std::string_view text);

    // Renders the text at the given whole-number scale.
    static TextMask Render(std::string_view text, int scale = 1);
};

}  // namespace skin_gen
