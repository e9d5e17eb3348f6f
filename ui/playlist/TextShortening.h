#pragma once

#include <QString>

#include <functional>

class QFontMetrics;

// A cell text fitted to a column: the text itself when it fits, otherwise its
// longest leading part that fits together with "...", followed by "...". The
// cut falls on a character boundary (never inside a surrogate pair or between
// a letter and its combining marks); the shortest result is the first
// character followed by "...", even when that is still too wide.
struct ShortenedText {
    QString text;
    bool bShortened = false;
};

// Width in pixels of a text drawn on one line.
using TextWidthMeasure = std::function<int(const QString&)>;

ShortenedText ShortenTextToWidth(const QString& text, int nWidth, const TextWidthMeasure& measure);
ShortenedText ShortenTextToWidth(const QString& text, int nWidth, const QFontMetrics& metrics);
