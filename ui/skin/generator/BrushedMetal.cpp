/*
 * Paints a metal texture row by row: a row takes its base colour from the vertical gradient, then
 * adds a brightness offset made of a row shade, two widths of smoothed noise and per-pixel grain.
 * One Lcg feeds all of these, so the order of the draws is part of the result: reordering them
 * changes the image for the same seed.
 */
#include "ui/skin/generator/BrushedMetal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/skin/generator/Lcg.h"

namespace skin_gen {
namespace {

// Running mean of `window` values starting at each x: long, soft streaks.
std::vector<double> Streaks(Lcg& random, int width, int window)
{
    // The extra window values are needed because the last slide below reads index width - 1 +
    // window, the final element.
    std::vector<double> noise(static_cast<size_t>(width + window));
    for (double& value : noise) {
        value = random.NextSigned();
    }
    std::vector<double> streaks(static_cast<size_t>(width));
    double sum = 0.0;
    for (int i = 0; i < window; ++i) {
        sum += noise[static_cast<size_t>(i)];
    }
    for (int x = 0; x < width; ++x) {
        streaks[static_cast<size_t>(x)] = sum / window;
        // Slides the window one pixel by adding the value that enters and dropping the one that
        // leaves, instead of summing it again.
        sum += noise[static_cast<size_t>(x + window)] - noise[static_cast<size_t>(x)];
    }
    return streaks;
}

int Clamp(double value)
{
    return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
}

}  // namespace

QImage BrushedMetal(int width, int height, QRgb top, QRgb bottom, uint32_t seed)
{
    // Averaging shrinks the noise, more so over the longer window, so the streaks need strengths
    // far above the grain's to show.
    constexpr int kShortWindow = 13;
    constexpr int kLongWindow = 71;
    constexpr double kShortStrength = 13.0;
    constexpr double kLongStrength = 16.0;
    constexpr double kRowStrength = 1.3;
    constexpr double kGrainStrength = 1.1;

    QImage image(width, height, QImage::Format_RGB32);
    Lcg random(seed);
    for (int y = 0; y < height; ++y) {
        // A single row has no span to divide by, so it takes the top colour.
        const double t = height > 1 ? static_cast<double>(y) / (height - 1) : 0.0;
        const double red = qRed(top) + (qRed(bottom) - qRed(top)) * t;
        const double green = qGreen(top) + (qGreen(bottom) - qGreen(top)) * t;
        const double blue = qBlue(top) + (qBlue(bottom) - qBlue(top)) * t;
        const double rowShade = random.NextSigned() * kRowStrength;
        const std::vector<double> fine = Streaks(random, width, kShortWindow);
        const std::vector<double> coarse = Streaks(random, width, kLongWindow);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double shade = rowShade + fine[static_cast<size_t>(x)] * kShortStrength +
                                 coarse[static_cast<size_t>(x)] * kLongStrength + random.NextSigned() * kGrainStrength;
            line[x] = qRgb(Clamp(red + shade), Clamp(green + shade), Clamp(blue + shade));
        }
    }
    return image;
}

}  // namespace skin_gen
