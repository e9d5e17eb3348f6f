/*
 * Checks that SetTrackFormat and SetTime choose the right labels and digits, first through the
 * indices and cells the control reports, then through the pixels it paints. The pixel tests feed
 * it coded strips, give it a background, render it into a sentinel-filled image and compare that
 * with a picture assembled by hand from the same strips. The order of calls matters there: the
 * control paints nothing until SetParentBackground has accepted an image, and that depends on
 * where the control lies at that moment. The last test shows a real window and records which areas
 * are repainted after each setter.
 */
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <array>
#include <vector>

#include "core/source/TrackInfo.h"
#include "ui/lcd/LcdDisplayAreaCtrl.h"

namespace {

// The control covers x 211 to 488 and y 52 to 122 of the 709 x 567 skin, so it lies wholly on the
// background here.
const QPoint kLcdPos(211, 52);
const QSize kLcdSize(278, 71);
// No coded pixel has this colour: blue 3 under tag 0 would need y of 768 or more, and the other
// tags start at blue 16. A sentinel left in a rendering therefore means the pixel was not painted.
const QRgb kSentinel = qRgb(1, 2, 3);

// An image whose every pixel tells where it lies and which image it is, so a
// pixel copied from the wrong place or the wrong image shows.
QImage CodedImage(QSize size, int nTag, QImage::Format format = QImage::Format_RGB32)
{
    // Blue holds the tag times 16, plus 4 for each full 256 in x and 1 for each in y. Skin pixel
    // (600, 300) becomes red 88, green 44, blue 2 * 4 + 1 = 9. The code stays unique only while
    // both sides are below 1024 and x / 256 and y / 256 fit two bits each.
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba(x % 256, y % 256, nTag * 16 + (x / 256) * 4 + y / 256, 255));
    }
    return image;
}

// The glyph strip with the alpha of every other column 0: the copy is opaque all the same.
QImage DigitsWithTransparentColumns()
{
    // ARGB32 is needed to store the alpha, and being unpremultiplied it keeps the colour of a
    // pixel whose alpha is 0. The width of 220 holds eleven glyphs of 20 pixels: the ten digits
    // and, at index 10, the separator.
    QImage image = CodedImage(QSize(220, 32), 5, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 220; x += 2) {
            const QRgb c = image.pixel(x, y);
            image.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), 0));
        }
    }
    return image;
}

// One set of source images, each with its own tag from 0 to 5, so that a pixel taken from the
// wrong strip cannot match the expected one.
struct Strips {
    QImage skin = CodedImage(QSize(709, 567), 0);
    QImage formatOff = CodedImage(QSize(155, 15), 1);
    QImage formatOn = CodedImage(QSize(155, 15), 2);
    QImage rates = CodedImage(QSize(75, 242), 3);
    QImage bits = CodedImage(QSize(52, 97), 4);
    QImage digits = DigitsWithTransparentColumns();
};

// Leaves out the skin, which each test hands over itself because the moment of SetParentBackground
// is part of what is tested.
void Inject(CLcdDisplayAreaCtrl& lcd, const Strips& strips)
{
    lcd.SetFormatOffImage(strips.formatOff);
    lcd.SetFormatOnImage(strips.formatOn);
    lcd.SetRatesImage(strips.rates);
    lcd.SetBitsImage(strips.bits);
    lcd.SetDigitsImage(strips.digits);
}

QImage Render(CLcdDisplayAreaCtrl& lcd)
{
    QImage image(kLcdSize, QImage::Format_RGB32);
    image.fill(kSentinel);
    // Empty render flags leave out the window background that the default flags would draw, so
    // pixels the control does not paint keep the sentinel.
    lcd.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

void Paste(QImage& target, QPoint at, const QImage& source, const QRect& from)
{
    // The conversion to RGB32 drops the alpha but keeps the colour, and Source mode overwrites
    // instead of blending. Columns with alpha 0 therefore arrive opaque, as the control is
    // expected to copy them.
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(at, source.convertToFormat(QImage::Format_RGB32), from);
}

// First pixel where the images differ, or an empty text.
QString FirstDifference(const QImage& actual, const QImage& expected)
{
    // The loops follow the size of the expected image, so the actual one must be at least as
    // large. The alpha is forced to 255 on both sides and only colours count.
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = actual.pixel(x, y) | 0xFF000000;
            const QRgb e = expected.pixel(x, y) | 0xFF000000;
            if (a != e)
                return QString::asprintf("(%d, %d): %08x, expected %08x", x, y, a, e);
        }
    }
    return {};
}

TrackInfo Entry(const char16_t* format, uint32_t nRate, uint16_t nBits)
{
    TrackInfo entry;
    entry.strFormatName = format;
    entry.wfx.nSamplesPerSec = nRate;
    entry.wfx.wBitsPerSample = nBits;
    return entry;
}

// Records the areas the control is asked to paint.
class PaintRecorder : public QObject {
public:
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        // The filter sees the event before the control does. It only notes the region and passes
        // the event on, so the control still paints normally.
        if (pEvent->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(pEvent)->region());
        return QObject::eventFilter(pWatched, pEvent);
    }
};

}  // namespace

// Qt Test runs the private slots in the order declared here, calling a test once for each row of
// the slot that has its name plus _data.
class LcdDisplayAreaCtrlTest : public QObject {
    Q_OBJECT

private slots:
    void setTrackFormat_data();
    void setTrackFormat();
    void setTime_data();
    void setTime();
    void copiesLabelsAndGlyphsFromTheirStripPlaces();
    void missingStripsLeaveTheBackground();
    void repaintsOnlyWhatChanged();
};

void LcdDisplayAreaCtrlTest::setTrackFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<uint>("rate");
    QTest::addColumn<int>("bits");
    // The three index columns give the place of the label in its strip, and -1 stands for no
    // label. They are independent of each other: a known format stays lit when its rate or depth
    // has no label.
    QTest::addColumn<int>("formatIndex");
    QTest::addColumn<int>("rateIndex");
    QTest::addColumn<int>("bitsIndex");

    QTest::newRow("WAVE 44100/16") << "WAVE" << 44100u << 16 << 0 << 1 << 0;
    QTest::newRow("WAVE 32000/20") << "WAVE" << 32000u << 20 << 0 << 0 << 1;
    QTest::newRow("FLAC 96000/24") << "FLAC" << 96000u << 24 << 1 << 4 << 2;
    QTest::newRow("FLAC 384000/32") << "FLAC" << 384000u << 32 << 1 << 8 << 3;
    QTest::newRow("MP3 44100 has no depth") << "MP3" << 44100u << 16 << 2 << 1 << -1;
    // Both DSD64 rows mean the same stream: 176400 x 16 and 88200 x 32 are each 2822400, which
    // selects rate label 9. The depth label stays dark in both, as 24 and 32 describe the
    // transport here.
    QTest::newRow("DSD64 over PCM") << "DSF" << 176400u << 24 << 3 << 9 << -1;
    QTest::newRow("DSD64 native") << "DSF" << 88200u << 32 << 3 << 9 << -1;
    QTest::newRow("DSD128 over PCM") << "DFF" << 352800u << 24 << 4 << 10 << -1;
    QTest::newRow("DSD128 native") << "DFF" << 176400u << 32 << 4 << 10 << -1;
    // 705600 x 16 and 352800 x 32 are both 11289600, twice the DSD128 rate, and no label exists
    // for that.
    QTest::newRow("DSD256 over PCM has no label") << "DSF" << 705600u << 24 << 3 << -1 << -1;
    QTest::newRow("DSD256 native has no label") << "DSF" << 352800u << 32 << 3 << -1 << -1;
    QTest::newRow("DSD with 16 bits kept as is") << "DSF" << 44100u << 16 << 3 << 1 << 0;
    // 268611856 x 16 and 134305928 x 32 are 2822400 once cut to 32 bits.
    QTest::newRow("over PCM rate past 32 bits") << "DSF" << 268611856u << 24 << 3 << -1 << -1;
    QTest::newRow("native rate past 32 bits") << "DFF" << 134305928u << 32 << 4 << -1 << -1;
    QTest::newRow("odd rate and depth") << "WAVE" << 22050u << 8 << 0 << -1 << -1;
    // In lower case the name is not recognised, so no DSD conversion happens either: 176400 and 24
    // get their plain labels 5 and 2.
    QTest::newRow("letter case counts") << "dsf" << 176400u << 24 << -1 << 5 << 2;
    QTest::newRow("unknown format") << "OGG" << 48000u << 16 << -1 << 2 << 0;
}

void LcdDisplayAreaCtrlTest::setTrackFormat()
{
    QFETCH(QString, format);
    QFETCH(uint, rate);
    QFETCH(int, bits);
    QFETCH(int, formatIndex);
    QFETCH(int, rateIndex);
    QFETCH(int, bitsIndex);

    CLcdDisplayAreaCtrl lcd;
    lcd.SetTime(5, 4, 1);
    // Taken as a copy, so that the comparison at the end would notice if setting or clearing the
    // format touched the time.
    const auto cells = lcd.GetTimeCells();
    const TrackInfo entry = Entry(reinterpret_cast<const char16_t*>(format.utf16()), rate, uint16_t(bits));
    lcd.SetTrackFormat(&entry);
    QCOMPARE(lcd.GetLitFormatIndex(), formatIndex);
    QCOMPARE(lcd.GetRateIndex(), rateIndex);
    QCOMPARE(lcd.GetBitsIndex(), bitsIndex);

    // A null entry means no track and must put out all three labels set just before.
    lcd.SetTrackFormat(nullptr);
    QCOMPARE(lcd.GetLitFormatIndex(), -1);
    QCOMPARE(lcd.GetRateIndex(), -1);
    QCOMPARE(lcd.GetBitsIndex(), -1);
    QVERIFY(lcd.GetTimeCells() == cells);
}

void LcdDisplayAreaCtrlTest::setTime_data()
{
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<uint>("minutes");
    QTest::addColumn<uint>("hours");
    // Eight cells from left to right: two for hours, a separator, two for minutes, a separator,
    // two for seconds. A digit stands for itself, 10 is the separator and -1 an empty cell. Hours
    // of 0 blank the first three cells, and hours below 10 blank only the first, so 1:04:05 gives
    // -1, 1, 10, 0, 4, 10, 0, 5. Hours above 99 are held at 99.
    QTest::addColumn<QList<int>>("cells");

    QTest::newRow("zero") << 0u << 0u << 0u << QList{-1, -1, -1, 0, 0, 10, 0, 0};
    QTest::newRow("04:05") << 5u << 4u << 0u << QList{-1, -1, -1, 0, 4, 10, 0, 5};
    QTest::newRow("1:04:05") << 5u << 4u << 1u << QList{-1, 1, 10, 0, 4, 10, 0, 5};
    QTest::newRow("9:59:59") << 59u << 59u << 9u << QList{-1, 9, 10, 5, 9, 10, 5, 9};
    QTest::newRow("10:00:00") << 0u << 0u << 10u << QList{1, 0, 10, 0, 0, 10, 0, 0};
    QTest::newRow("12:04:05") << 5u << 4u << 12u << QList{1, 2, 10, 0, 4, 10, 0, 5};
    QTest::newRow("99 hours") << 0u << 0u << 99u << QList{9, 9, 10, 0, 0, 10, 0, 0};
    QTest::newRow("100 hours shown as 99") << 7u << 6u << 100u << QList{9, 9, 10, 0, 6, 10, 0, 7};
    QTest::newRow("largest hours shown as 99") << 0u << 0u << 4294967295u << QList{9, 9, 10, 0, 0, 10, 0, 0};
}

void LcdDisplayAreaCtrlTest::setTime()
{
    QFETCH(uint, seconds);
    QFETCH(uint, minutes);
    QFETCH(uint, hours);
    QFETCH(QList<int>, cells);

    CLcdDisplayAreaCtrl lcd;
    lcd.SetTime(seconds, minutes, hours);
    const auto& shown = lcd.GetTimeCells();
    QCOMPARE(QList<int>(shown.begin(), shown.end()), cells);
}

void LcdDisplayAreaCtrlTest::copiesLabelsAndGlyphsFromTheirStripPlaces()
{
    const Strips strips;
    QWidget form;
    form.resize(709, 567);
    // Declared after the form, the control is destroyed first and takes itself out of its parent,
    // so the form does not delete it a second time.
    CLcdDisplayAreaCtrl lcd(&form);
    lcd.move(kLcdPos);
    Inject(lcd, strips);
    const TrackInfo flac = Entry(u"FLAC", 96000, 24);
    lcd.SetTrackFormat(&flac);
    lcd.SetTime(5, 4, 1);

    // Nothing at all before the control has its background.
    QImage untouched(kLcdSize, QImage::Format_RGB32);
    untouched.fill(kSentinel);
    QCOMPARE(FirstDifference(Render(lcd), untouched), QString());
    QVERIFY(!lcd.SetParentBackground(QImage()));
    QVERIFY(lcd.SetParentBackground(strips.skin));

    QImage expected = strips.skin.copy(QRect(kLcdPos, kLcdSize));
    // The strip lies at (10, 5) in the control. The lit part is cut from the same x in the other
    // strip, so FLAC goes from 36 to 10 + 36 = 46. Rate and depth labels are stacked 21 pixels
    // apart: rate 4 starts at y = 9 + 84 = 93 and depth 2 at 11 + 42 = 53.
    Paste(expected, {10, 5}, strips.formatOff, {0, 0, 155, 15});
    Paste(expected, {46, 5}, strips.formatOn, {36, 0, 35, 15});      // FLAC lit
    Paste(expected, {13, 31}, strips.rates, {9, 9 + 21 * 4, 58, 11});  // 96000
    Paste(expected, {13, 45}, strips.bits, {10, 11 + 21 * 2, 32, 11}); // 24
    const std::array<int, 8> glyphs{-1, 1, 10, 0, 4, 10, 0, 5};
    // Cell n starts at x = 98 + 20 * n and glyph g at 20 * g in the strip. Cell 4 shows the 4 by
    // copying x 80 to 99 of the strip to x 178. Empty cells are skipped and keep the skin.
    for (int cell = 0; cell < 8; ++cell) {
        if (glyphs[size_t(cell)] >= 0)
            Paste(expected, {98 + 20 * cell, 27}, strips.digits, {20 * glyphs[size_t(cell)], 0, 20, 32});
    }
    QCOMPARE(FirstDifference(Render(lcd), expected), QString());

    // Cleared: the unlit strip alone and no labels; the time stays.
    lcd.SetTrackFormat(nullptr);
    QImage cleared = strips.skin.copy(QRect(kLcdPos, kLcdSize));
    Paste(cleared, {10, 5}, strips.formatOff, {0, 0, 155, 15});
    // The time area may be taken from the first expected picture because the rendering has just
    // been found equal to it.
    Paste(cleared, {98, 27}, expected, {98, 27, 160, 32});
    QCOMPARE(FirstDifference(Render(lcd), cleared), QString());
}

void LcdDisplayAreaCtrlTest::missingStripsLeaveTheBackground()
{
    const Strips strips;
    QWidget form;
    form.resize(709, 567);
    CLcdDisplayAreaCtrl lcd(&form);
    lcd.move(kLcdPos);
    lcd.SetRatesImage(strips.rates.copy(0, 0, 75, 50));  // label 4 lies below this strip's end
    lcd.SetDigitsImage(strips.digits.copy(0, 0, 110, 32)); // glyphs 0 to 4 and half of 5
    const TrackInfo flac = Entry(u"FLAC", 96000, 24);
    lcd.SetTrackFormat(&flac);
    lcd.SetTime(5, 4, 1);

    // A control not lying wholly on the background takes nothing.
    lcd.move(500, 52);
    // At x = 500 the control would reach 500 + 278 = 778, past the skin's 709 columns.
    QVERIFY(!lcd.SetParentBackground(strips.skin));
    lcd.move(kLcdPos);
    QVERIFY(lcd.SetParentBackground(strips.skin));

    QImage expected = strips.skin.copy(QRect(kLcdPos, kLcdSize));
    // Glyph 10 would start at x = 200, beyond the 110 columns of this strip, so both separator
    // cells stay empty. FLAC and 24 leave no trace either, since their strips were not set.
    const std::array<int, 8> glyphs{-1, 1, -1, 0, 4, -1, 0, 5};  // no separator glyph in the strip
    for (int cell = 0; cell < 8; ++cell) {
        if (glyphs[size_t(cell)] >= 0)
            Paste(expected, {98 + 20 * cell, 27}, strips.digits, {20 * glyphs[size_t(cell)], 0, 20, 32});
    }
    // Glyph 5 is cut at x = 110: its right half shows the background.
    Paste(expected, {98 + 20 * 7 + 10, 27}, strips.skin, {kLcdPos.x() + 98 + 20 * 7 + 10, kLcdPos.y() + 27, 10, 32});
    QCOMPARE(FirstDifference(Render(lcd), expected), QString());
}

void LcdDisplayAreaCtrlTest::repaintsOnlyWhatChanged()
{
    const Strips strips;
    QWidget form;
    form.resize(709, 567);
    CLcdDisplayAreaCtrl lcd(&form);
    lcd.move(kLcdPos);
    Inject(lcd, strips);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(lcd.SetParentBackground(strips.skin));
    // Handles the paints still waiting from showing the form and setting the background, so that
    // they are not recorded as the effect of SetTime.
    QApplication::processEvents();

    PaintRecorder recorder;
    lcd.installEventFilter(&recorder);
    lcd.SetTime(5, 4, 0);
    // The setter only asks for a repaint, which arrives through the event loop, hence the waiting
    // check.
    QTRY_VERIFY(!recorder.regions.empty());
    // Eight cells of 20 pixels make the 160-pixel time area. A new format, tested next, repaints
    // the whole control.
    QCOMPARE(recorder.regions.back(), QRegion(98, 27, 160, 32));

    recorder.regions.clear();
    const TrackInfo dsf = Entry(u"DSF", 176400, 24);
    lcd.SetTrackFormat(&dsf);
    QTRY_VERIFY(!recorder.regions.empty());
    QCOMPARE(recorder.regions.back(), QRegion(0, 0, 278, 71));
}

QTEST_MAIN(LcdDisplayAreaCtrlTest)
#include "LcdDisplayAreaCtrlTest.moc"
