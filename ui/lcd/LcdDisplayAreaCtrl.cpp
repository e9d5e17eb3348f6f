/*
 * Draws the display by copying rectangles out of image strips. The setters only store images,
 * table indexes or digit cells and request a repaint; paintEvent later turns that state into
 * copies, from the background up. An index of -1 means that nothing matches and the label is not
 * drawn. The order of each lookup table is therefore also the order of the labels in its strip.
 */
#include "ui/lcd/LcdDisplayAreaCtrl.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstdint>

#include "core/source/TrackInfo.h"

namespace {

// nX is nSourceX plus the strip's left edge at 10, so a lit name lands exactly on its unlit
// counterpart: FLAC is taken from 36 and drawn at 46.
struct FormatGlyph {
    int nX;
    int nWidth;
    int nSourceX;
};

// Where each format name lies on the display and in the lit strip.
constexpr std::array<FormatGlyph, 5> kFormatGlyphs{{
    {10, 36, 0},    // WAVE
    {46, 35, 36},   // FLAC
    {81, 31, 71},   // MP3
    {112, 28, 102}, // DSF
    {140, 25, 130}, // DFF
}};
constexpr QPoint kFormatStripPos(10, 5);
constexpr QSize kFormatStripSize(155, 15);

// The position in this table selects the label row, so a new rate needs a label at the same place
// in the strip. Row 9, for 2822400, starts at y 9 + 21 * 9 = 198.
constexpr std::array<uint64_t, 11> kSampleRates{32000,  44100,  48000,  88200,   96000,  176400,
                                                192000, 352800, 384000, 2822400, 5644800};
constexpr QPoint kRateLabelPos(13, 31);
constexpr QSize kRateLabelSize(58, 11);
constexpr QPoint kRateSourceOrigin(9, 9);
constexpr int kRateSourceStep = 21;

constexpr std::array<int, 4> kBitDepths{16, 20, 24, 32};
constexpr QPoint kBitsLabelPos(13, 45);
constexpr QSize kBitsLabelSize(32, 11);
constexpr QPoint kBitsSourceOrigin(10, 11);
constexpr int kBitsSourceStep = 21;

constexpr QSize kDigitCellSize(20, 32);
constexpr int kDigitCellsLeft = 98;
constexpr int kDigitCellsTop = 27;
constexpr int kGlyphStride = 20;

constexpr unsigned kLargestTwoDigitValue = 99;

QImage OpaqueCopy(const QImage& image)
{
    // RGB32 carries no alpha, so copied pixels replace what is below them. A null image stays null
    // and clears that strip.
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
}

// Copies the source rectangle of image to target; whatever of the rectangle
// lies outside the image is left as it is.
void CopyRect(QPainter& painter, QPoint target, const QImage& image, const QRect& source)
{
    // Clips to what the image really has. With a rates image only 100 high, the label at y 93
    // yields 7 of its 11 rows. A null image has an empty rectangle and draws nothing.
    const QRect available = source & image.rect();
    if (available.isEmpty())
        return;
    // Shifts the target by whatever was clipped at the left or top, so the remaining pixels keep
    // their place.
    painter.drawImage(target + (available.topLeft() - source.topLeft()), image, available);
}

template <typename Table, typename Value>
int IndexIn(const Table& table, Value value)
{
    const auto found = std::find(table.begin(), table.end(), value);
    return found == table.end() ? -1 : int(found - table.begin());
}

}  // namespace

CLcdDisplayAreaCtrl::CLcdDisplayAreaCtrl(QWidget* pParent)
    : QWidget(pParent)
{
    resize(kWidth, kHeight);
}

void CLcdDisplayAreaCtrl::SetFormatOffImage(const QImage& image)
{
    m_imgFormatOff = OpaqueCopy(image);
    update();
}

void CLcdDisplayAreaCtrl::SetFormatOnImage(const QImage& image)
{
    m_imgFormatOn = OpaqueCopy(image);
    update();
}

void CLcdDisplayAreaCtrl::SetRatesImage(const QImage& image)
{
    m_imgRates = OpaqueCopy(image);
    update();
}

void CLcdDisplayAreaCtrl::SetBitsImage(const QImage& image)
{
    m_imgBits = OpaqueCopy(image);
    update();
}

void CLcdDisplayAreaCtrl::SetDigitsImage(const QImage& image)
{
    m_imgDigits = OpaqueCopy(image);
    update();
}

bool CLcdDisplayAreaCtrl::SetParentBackground(const QImage& parentBackground)
{
    const bool bReady = m_background.CaptureUnder(*this, parentBackground);
    update();
    return bReady;
}

int CLcdDisplayAreaCtrl::GetFormatIndex(const std::u16string& name)
{
    // Must keep the order of kFormatGlyphs, because DrawFormat uses this index there.
    static const std::array<std::u16string, 5> s_formatNames{u"WAVE", u"FLAC", u"MP3", u"DSF", u"DFF"};
    return IndexIn(s_formatNames, name);
}

void CLcdDisplayAreaCtrl::SetTrackFormat(const TrackInfo* pEntry)
{
    if (pEntry == nullptr) {
        m_nFormatIndex = m_nRateIndex = m_nBitsIndex = -1;
        update();
        return;
    }

    const std::u16string& name = pEntry->strFormatName;
    uint64_t nRate = pEntry->wfx.nSamplesPerSec;
    int nBits = pEntry->wfx.wBitsPerSample;
    if (name == u"DSF" || name == u"DFF") {
        // A DSD source announces 1/16 of its bit rate in 24-bit DSD-over-PCM
        // words and 1/32 of it in 32-bit native words.
        if (nBits == 24) {
            // Restores the bit rate for the table lookup: 176400 in 24-bit words and 88200 in
            // 32-bit words both give 2822400, index 9. The depth of 1 is not in kBitDepths, so no
            // bit-depth label is lit.
            nRate *= 16;
            nBits = 1;
        } else if (nBits == 32) {
            nRate *= 32;
            nBits = 1;
        }
    } else if (name == u"MP3") {
        // 0 is not in kBitDepths either, so MP3 shows no bit depth.
        nBits = 0;
    }

    m_nFormatIndex = GetFormatIndex(name);
    m_nRateIndex = IndexIn(kSampleRates, nRate);
    m_nBitsIndex = IndexIn(kBitDepths, nBits);
    update();
}

void CLcdDisplayAreaCtrl::SetTime(unsigned nSeconds, unsigned nMinutes, unsigned nHours)
{
    const unsigned h = std::min(nHours, kLargestTwoDigitValue);
    const unsigned m = std::min(nMinutes, kLargestTwoDigitValue);
    const unsigned s = std::min(nSeconds, kLargestTwoDigitValue);
    m_nDigits = {int(h / 10), int(h % 10), kSeparatorGlyph, int(m / 10), int(m % 10), kSeparatorGlyph, int(s / 10),
                 int(s % 10)};
    // Blanks leading zeros in the hours only. 0:03:07 leaves the first three cells blank,
    // separator included, while 1:03:07 blanks just the first. Minutes and seconds keep both
    // digits.
    if (h / 10 == 0) {
        m_nDigits[0] = kBlankCell;
        if (h % 10 == 0) {
            m_nDigits[1] = kBlankCell;
            m_nDigits[2] = kBlankCell;
        }
    }
    update(TimeRect());
}

QRect CLcdDisplayAreaCtrl::TimeRect()
{
    return {QPoint(kDigitCellsLeft, kDigitCellsTop),
            QSize(kDigitCellSize.width() * kTimeCellCount, kDigitCellSize.height())};
}

void CLcdDisplayAreaCtrl::paintEvent(QPaintEvent*)
{
    if (!m_background.IsReady())
        return;

    QPainter painter(this);
    // Source mode overwrites the destination instead of blending with it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    m_background.Paint(painter);

    DrawFormat(painter);
    if (m_nRateIndex >= 0 && m_nRateIndex < int(kSampleRates.size())) {
        CopyRect(painter, kRateLabelPos, m_imgRates,
                 QRect(kRateSourceOrigin + QPoint(0, kRateSourceStep * m_nRateIndex), kRateLabelSize));
    }
    if (m_nBitsIndex >= 0 && m_nBitsIndex < int(kBitDepths.size())) {
        CopyRect(painter, kBitsLabelPos, m_imgBits,
                 QRect(kBitsSourceOrigin + QPoint(0, kBitsSourceStep * m_nBitsIndex), kBitsLabelSize));
    }
    DrawTime(painter);
}

void CLcdDisplayAreaCtrl::DrawFormat(QPainter& painter) const
{
    // The whole unlit strip goes down first and the lit name covers its part, so a change of
    // format leaves no earlier name lit.
    CopyRect(painter, kFormatStripPos, m_imgFormatOff, QRect(QPoint(0, 0), kFormatStripSize));
    if (m_nFormatIndex < 0 || m_nFormatIndex >= int(kFormatGlyphs.size()))
        return;
    const FormatGlyph& glyph = kFormatGlyphs[size_t(m_nFormatIndex)];
    CopyRect(painter, QPoint(glyph.nX, kFormatStripPos.y()), m_imgFormatOn,
             QRect(glyph.nSourceX, 0, glyph.nWidth, kFormatStripSize.height()));
}

void CLcdDisplayAreaCtrl::DrawTime(QPainter& painter) const
{
    for (int nCell = 0; nCell < kTimeCellCount; ++nCell) {
        const int nGlyph = m_nDigits[size_t(nCell)];
        // Skips blank cells, which leaves the background showing there.
        if (nGlyph < 0 || nGlyph > kSeparatorGlyph)
            continue;
        // Cell and stride are both 20 wide, so the centring term is 0 and the separator, glyph 10,
        // starts at x 200.
        const int nSourceX = (kGlyphStride - kDigitCellSize.width()) / 2 + kGlyphStride * nGlyph;
        CopyRect(painter, QPoint(kDigitCellsLeft + kDigitCellSize.width() * nCell, kDigitCellsTop), m_imgDigits,
                 QRect(QPoint(nSourceX, 0), kDigitCellSize));
    }
}
