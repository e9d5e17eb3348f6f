#pragma once

#include <QImage>
#include <QWidget>

#include <array>
#include <string>

#include "ui/controls/BackgroundSlice.h"
#include "ui/controls/PseudoTransparentBackgroundControl.h"

struct TrackInfo;

// The imitation liquid-crystal display of the form (278 x 71): the format of
// the playing track (one of WAVE, FLAC, MP3, DSF and DFF lit), its sample rate
// and bit depth as labels, and the elapsed time as hours:minutes:seconds in
// digit glyphs, all copied (never blended, never scaled) from strips that the
// owner injects, over the slice of the form's skin under the control.
//
// Nothing is painted until SetParentBackground has succeeded. Parts of a strip
// that is missing or too small are left showing the background.
class CLcdDisplayAreaCtrl : public QWidget, public IPseudoTransparentBackgroundControl {
    Q_OBJECT

public:
    static constexpr int kWidth = 278;
    static constexpr int kHeight = 71;
    static constexpr int kTimeCellCount = 8;
    static constexpr int kBlankCell = -1;
    static constexpr int kSeparatorGlyph = 10;

    explicit CLcdDisplayAreaCtrl(QWidget* pParent = nullptr);

    // The strips: format names unlit and lit (155 x 15), rate labels (75 x 242,
    // 11 labels), bit-depth labels (52 x 97, 4 labels) and the digit glyphs
    // (220 x 32: 0 to 9 and the separator). Copied opaque.
    void SetFormatOffImage(const QImage& image);
    void SetFormatOnImage(const QImage& image);
    void SetRatesImage(const QImage& image);
    void SetBitsImage(const QImage& image);
    void SetDigitsImage(const QImage& image);

    // Takes the part of parentBackground under the control's place in its
    // parent; false (and no background) when that part cannot be had.
    bool SetParentBackground(const QImage& parentBackground) override;

    // Shows the entry's format, rate and bit depth; nullptr clears all three.
    // Repaints the whole control.
    void SetTrackFormat(const TrackInfo* pEntry);
    // Shows h:mm:ss (hours above 99 show as 99); a blank hour part below one
    // hour. Repaints the time area only.
    void SetTime(unsigned nSeconds, unsigned nMinutes, unsigned nHours);

    // Index of the format name (exact, letter case included) among WAVE, FLAC,
    // MP3, DSF and DFF; -1 when it is none of them.
    static int GetFormatIndex(const std::u16string& name);

    int GetLitFormatIndex() const { return m_nFormatIndex; }
    int GetRateIndex() const { return m_nRateIndex; }
    int GetBitsIndex() const { return m_nBitsIndex; }
    const std::array<int, kTimeCellCount>& GetTimeCells() const { return m_nDigits; }
    static QRect TimeRect();

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void DrawFormat(QPainter& painter) const;
    void DrawTime(QPainter& painter) const;

    CBackgroundSlice m_background;
    int m_nFormatIndex = -1;
    int m_nRateIndex = -1;
    int m_nBitsIndex = -1;
    std::array<int, kTimeCellCount> m_nDigits{kBlankCell, kBlankCell, kBlankCell, 0, 0, kSeparatorGlyph, 0, 0};
    QImage m_imgFormatOff;
    QImage m_imgFormatOn;
    QImage m_imgRates;
    QImage m_imgBits;
    QImage m_imgDigits;
};
