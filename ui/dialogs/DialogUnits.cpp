/*
 * Converts dialog template coordinates to pixels from two measures taken once from a font, its
 * average letter width and its height; X and Y scale by these through MulDiv, and Rect and Size
 * build on X and Y.
 */
#include "ui/dialogs/DialogUnits.h"

#include <QFontMetrics>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

// number * numerator / denominator (denominator above 0) in 64 bits, halves
// rounded away from zero.
int MulDiv(int number, int numerator, int denominator)
{
    const int64_t product = int64_t(number) * numerator;
    // 35 / 4 gives (35 + 2) / 4 = 9; -10 / 4 gives -((10 + 2) / 4) = -3.
    const int64_t rounded = (std::llabs(product) + denominator / 2) / denominator;
    return int(product < 0 ? -rounded : rounded);
}

}  // namespace

QFont CDialogUnits::TemplateFont(int nPointSize)
{
    // DejaVu Sans stands in for the templates' Tahoma.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(nPointSize);
    return font;
}

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int nAlphabet = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_nBaseX = (nAlphabet + 26) / 52;
    m_nBaseY = metrics.height();
}

int CDialogUnits::X(int x) const
{
    return MulDiv(x, m_nBaseX, 4);
}

int CDialogUnits::Y(int y) const
{
    return MulDiv(y, m_nBaseY, 8);
}

QRect CDialogUnits::Rect(int x, int y, int w, int h) const
{
    const int nLeft = X(x);
    const int nTop = Y(y);
    // With a base width of 7, x 7 and w 3 give 12 to 18, a width of 6, where X(3) alone would give
    // 5.
    return QRect(nLeft, nTop, X(x + w) - nLeft, Y(y + h) - nTop);
}

QSize CDialogUnits::Size(int w, int h) const
{
    return QSize(X(w), Y(h));
}
