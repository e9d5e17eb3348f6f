#include "ui/playlist/TextShortening.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>

#include <vector>

namespace {

const QString kEllipsis = QStringLiteral("...");

// Lengths of the text's leading parts that end on a character boundary,
// shortest first, the whole text excluded.
std::vector<qsizetype> CharacterPrefixLengths(const QString& text)
{
    std::vector<qsizetype> lengths;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype pos = finder.toNextBoundary(); pos > 0 && pos < text.size(); pos = finder.toNextBoundary())
        lengths.push_back(pos);
    return lengths;
}

}  // namespace

ShortenedText ShortenTextToWidth(const QString& text, int nWidth, const TextWidthMeasure& measure)
{
    if (text.isEmpty() || measure(text) <= nWidth)
        return {text, false};

    const int nEllipsisWidth = measure(kEllipsis);
    const std::vector<qsizetype> lengths = CharacterPrefixLengths(text);
    if (lengths.empty())
        return {text + kEllipsis, true};

    // The widths of the leading parts grow with their length, so the longest
    // part that fits is found by halving instead of trying every length.
    qsizetype nLow = 0;                                 // lengths[0]: the first character, always kept
    qsizetype nHigh = qsizetype(lengths.size()) - 1;
    while (nLow < nHigh) {
        const qsizetype nMid = (nLow + nHigh + 1) / 2;
        if (measure(text.left(lengths[size_t(nMid)])) + nEllipsisWidth <= nWidth)
            nLow = nMid;
        else
            nHigh = nMid - 1;
    }
    return {text.left(lengths[size_t(nLow)]) + kEllipsis, true};
}

ShortenedText ShortenTextToWidth(const QString& text, int nWidth, const QFontMetrics& metrics)
{
    return ShortenTextToWidth(text, nWidth, [&metrics](const QString& part) { return metrics.horizontalAdvance(part); });
}
