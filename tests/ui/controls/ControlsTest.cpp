/*
 * Exercises the skinned controls and their image helpers by comparing pixels, signals and paint
 * counts with computed values. The painting tests make a synthetic skin, hand a control its part
 * of that skin through SetParentBackground, render the control over a marker colour and compare
 * the result with the blend worked out here. Controls are direct children of a form as large as
 * the skin, so a control's position is also its offset in the skin. Geometry has to be set before
 * SetParentBackground, whose result depends on it. Tests that need mouse events or real repaints
 * first show the form and wait for it to be exposed.
 */
#include <QAbstractButton>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "tests/ui/controls/SkinFixtures.h"
#include "ui/controls/CopyBackgroundRect.h"
#include "ui/controls/CustomButton.h"
#include "ui/controls/CustomLED.h"
#include "ui/controls/ExStatic.h"
#include "ui/controls/LoadPngResource.h"
#include "ui/controls/PremultiplyAlpha.h"
#include "ui/controls/StatusTextArea.h"

using namespace skin_fixtures;

namespace {

constexpr QRgb kMarker = 0xff00ff00;  // opaque green: "nothing painted here"
// Sets which placements fit: a 24x24 button at (20, 10) ends at column 43 and row 33, inside
// 60x50, while one at (50, 40) would need 74x64.
const QSize kSkinSize(60, 50);
// Smaller than the 24x24 buttons, so two columns at the right and three rows at the bottom show
// bare skin and both branches of VerifySliceWithOverlay are exercised.
const QSize kOverlaySize(22, 21);
// Straight, not premultiplied, colours: red 200 exceeds alpha 128. The two overlays differ in hue
// and alpha, so showing the wrong one cannot pass for the right one.
const QRgb kNormal = qRgba(200, 40, 40, 128);
const QRgb kPressed = qRgba(40, 40, 200, 200);

// Checks every pixel of a control that paints its skin slice with overlay
// over the top-left corner: the blend inside the overlay, the skin outside.
void VerifySliceWithOverlay(QWidget& control, const QImage& skin, const QSize& overlaySize, QRgb overlay)
{
    const QImage painted = RenderOver(control, kMarker);
    // The position within the parent serves as the skin offset. This holds only while the parent
    // and the skin share their top-left corner, so the control must not be nested deeper.
    const QPoint origin = control.geometry().topLeft();
    for (int y = 0; y < control.height(); ++y) {
        for (int x = 0; x < control.width(); ++x) {
            const QRgb under = skin.pixel(origin + QPoint(x, y));
            const bool inOverlay = x < overlaySize.width() && y < overlaySize.height();
            const QRgb expected = inOverlay ? BlendOver(overlay, under) : under;
            const QRgb actual = RawPixel(painted, x, y);
            // QFAIL returns from this helper alone. The calling test is marked as failed but
            // carries on with its next statement.
            if (!Near(actual, expected))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(Describe(actual), Describe(expected))));
        }
    }
}

// The first column that holds a pixel of colour, or -1.
int FirstColumnOf(const QImage& image, QRgb colour)
{
    // Columns form the outer loop, so the first hit is the leftmost one whatever its row. The
    // match is exact, which is why text searched for this way is drawn with SharpFont.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == colour)
                return x;
    return -1;
}

bool HasColourIn(const QImage& image, const QRect& area, QRgb colour)
{
    // QRect's right() and bottom() are inclusive, hence <=. QRect(100, 2, 15, 20) covers columns
    // 100 to 114 and rows 2 to 21. The area has to lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == colour)
                return true;
    return false;
}

QFont SharpFont(int pixelSize)
{
    // Without antialiasing, glyph pixels carry the exact text colour instead of mixes with the
    // background, so an equality search can find them. A size in pixels keeps the text independent
    // of the screen's DPI.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// A parent that counts the paint events reaching a given rectangle.
class CountingParent : public QWidget {
public:
    // In this widget's own coordinates, like a child's geometry(). While it is left null it
    // intersects nothing and no paint is counted.
    QRect watched;
    // Grows for the widget's whole life, including the first paint on show, so a test compares it
    // with a value taken beforehand.
    int paintsOfWatched = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(0x30, 0x60, 0x90));
        // Tests the exact region, not its bounding rectangle: two separate dirty areas on either
        // side of the watched one would otherwise count as a hit.
        if (event->region().intersects(watched))
            ++paintsOfWatched;
    }
};

}  // namespace

// Qt Test runs the private slots as tests. A slot named like a test plus "_data" is not a test
// itself but fills the table of rows, and its test then runs once per row.
class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    void premultiplyRoundsEveryValue();
    void premultiplyConvertsToPremultipliedArgb_data();
    void premultiplyConvertsToPremultipliedArgb();
    void loadsPngImagesPremultiplied();
    void copyBackgroundRect_data();
    void copyBackgroundRect();
    void buttonBlendsOverlayOverSkin_data();
    void buttonBlendsOverlayOverSkin();
    void ledShowsOffOrOn_data();
    void ledShowsOffOrOn();
    void nothingPaintedWithoutSlice_data();
    void nothingPaintedWithoutSlice();
    void missingImagesLeaveTheSkin();
    void buttonClicks_data();
    void buttonClicks();
    void exStaticStartsWithButtonFace();
    void exStaticEdgeAndText();
    void statusTextRepaintsParentUnderIt();
};

void ControlsTest::premultiplyRoundsEveryValue()
{
    // Column x holds colour value x, row y alpha y: every pair once.
    QImage image(256, 256, QImage::Format_ARGB32);
    // The three channels carry c, 255 - c and c / 2, so swapped channels would show up as well as
    // wrong rounding.
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            image.setPixel(c, a, qRgba(c, 255 - c, c / 2, a));
    PremultiplyAlpha(image);
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    // Rounds c * a / 255 to the nearest integer in integer arithmetic. For c = 1, a = 128 the sum
    // is 128 + 127 = 255, giving 1, where plain division would give 0. There are no ties, because
    // 255 is odd.
    const auto rule = [](int c, int a) { return (c * a + 127) / 255; };
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            const QRgb expected = qRgba(rule(c, a), rule(255 - c, a), rule(c / 2, a), a);
            if (RawPixel(image, c, a) != expected)
                QFAIL(qPrintable(QStringLiteral("c %1, a %2: %3, expected %4")
                                     .arg(c)
                                     .arg(a)
                                     .arg(Describe(RawPixel(image, c, a)), Describe(expected))));
        }
    }
}

void ControlsTest::premultiplyConvertsToPremultipliedArgb_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QRgb>("expected");  // as stored, premultiplied

    QImage straight(1, 1, QImage::Format_ARGB32);
    // With alpha 128, 255 becomes 32767 / 255 = 128, 100 becomes 12927 / 255 = 50 and 1 stays 1.
    straight.setPixel(0, 0, qRgba(255, 100, 1, 128));
    QTest::newRow("straight 32-bit") << straight << qRgba(128, 50, 1, 128);

    // A format without alpha counts as opaque, and at alpha 255 the rounding rule returns each
    // channel unchanged.
    QImage rgb(1, 1, QImage::Format_RGB888);
    rgb.setPixel(0, 0, qRgb(200, 100, 50));
    QTest::newRow("24-bit without alpha") << rgb << qRgba(200, 100, 50, 255);

    QImage indexed(1, 1, QImage::Format_Indexed8);
    // The table must be filled before setPixel, which for this format takes an index and rejects
    // one beyond the table.
    indexed.setColorTable({qRgba(255, 100, 1, 128)});
    indexed.setPixel(0, 0, 0);
    QTest::newRow("indexed with a translucent entry") << indexed << qRgba(128, 50, 1, 128);

    QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Writes the stored word directly. The expected value is the same word, so multiplying a
    // second time would be caught: 100 would drop to 50 and 50 to 25.
    reinterpret_cast<QRgb*>(premultiplied.scanLine(0))[0] = qRgba(100, 50, 1, 128);
    QTest::newRow("already premultiplied") << premultiplied << qRgba(100, 50, 1, 128);
}

void ControlsTest::premultiplyConvertsToPremultipliedArgb()
{
    QFETCH(QImage, image);
    QFETCH(QRgb, expected);
    PremultiplyAlpha(image);
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(Describe(RawPixel(image, 0, 0)), Describe(expected));

    // A null image has no pixels to convert and has to stay null rather than turn into an empty
    // image of the new format.
    QImage none;
    PremultiplyAlpha(none);
    QVERIFY(none.isNull());
}

void ControlsTest::copyBackgroundRect_data()
{
    QTest::addColumn<bool>("haveSource");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("copied");

    QTest::newRow("inside") << true << QRect(5, 4, 10, 8) << true;
    QTest::newRow("the whole source") << true << QRect(QPoint(0, 0), kSkinSize) << true;
    // Columns 51 to 60 are asked for but the last one is 59. A partial overlap is refused
    // outright, not clipped to the part that fits.
    QTest::newRow("one column past the right") << true << QRect(51, 0, 10, 5) << false;
    QTest::newRow("left of the source") << true << QRect(-1, 0, 5, 5) << false;
    QTest::newRow("wholly outside") << true << QRect(70, 60, 5, 5) << false;
    QTest::newRow("empty") << true << QRect(5, 5, 0, 3) << false;
    QTest::newRow("no source") << false << QRect(5, 4, 10, 8) << false;
}

void ControlsTest::copyBackgroundRect()
{
    QFETCH(bool, haveSource);
    QFETCH(QRect, rect);
    QFETCH(bool, copied);
    const QImage skin = MakeSkin(kSkinSize);
    // Starting from a non-null target makes the failing rows meaningful: they pass only if the
    // call clears what was there, so a control cannot keep a stale slice.
    QImage target = MakeUniform(QSize(3, 3), kMarker);  // an earlier slice

    QCOMPARE(CopyBackgroundRect(haveSource ? skin : QImage(), target, rect), copied);
    if (copied)
        QCOMPARE(target, skin.copy(rect));
    else
        QVERIFY(target.isNull());
}

void ControlsTest::buttonBlendsOverlayOverSkin_data()
{
    QTest::addColumn<bool>("pressed");
    QTest::newRow("released shows the normal overlay") << false;
    QTest::newRow("pressed shows the pressed overlay") << true;
}

void ControlsTest::buttonBlendsOverlayOverSkin()
{
    QFETCH(bool, pressed);
    const QImage skin = MakeSkin(kSkinSize);
    QWidget form;
    form.resize(kSkinSize);
    CCustomButton button(32793, &form);
    button.setGeometry(20, 10, 24, 24);  // larger than the overlay, as on the form
    button.SetImages(MakeUniform(kOverlaySize, kNormal), MakeUniform(kOverlaySize, kPressed));
    QVERIFY(button.SetParentBackground(skin));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The button is still held down while it is rendered, since the release comes only after the
    // first check. The second check then proves that the normal overlay returns.
    if (pressed)
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    VerifySliceWithOverlay(button, skin, kOverlaySize, pressed ? kPressed : kNormal);
    if (pressed) {
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
        VerifySliceWithOverlay(button, skin, kOverlaySize, kNormal);
    }
}

void ControlsTest::ledShowsOffOrOn_data()
{
    // An int rather than a bool, because a state such as 2 lights the LED and must also come back
    // unchanged from GetState.
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("lit");
    QTest::newRow("0 is off") << 0 << false;
    QTest::newRow("1 is on") << 1 << true;
    QTest::newRow("2 is on") << 2 << true;
}

void ControlsTest::ledShowsOffOrOn()
{
    QFETCH(int, state);
    QFETCH(bool, lit);
    const QImage skin = MakeSkin(kSkinSize);
    QWidget form;
    form.resize(kSkinSize);
    CCustomLED led(&form);
    led.setGeometry(30, 20, 12, 12);
    const QRgb off = qRgba(60, 60, 60, 160);
    const QRgb on = qRgba(255, 200, 0, 220);
    led.SetImages(MakeUniform(QSize(9, 9), off), MakeUniform(QSize(9, 9), on));
    QVERIFY(led.SetParentBackground(skin));
    QCOMPARE(led.GetState(), 0);

    led.SetState(state);
    QCOMPARE(led.GetState(), state);
    // The 12x12 LED is larger than its 9x9 overlay, so a three-pixel strip at the right and bottom
    // must show plain skin.
    VerifySliceWithOverlay(led, skin, QSize(9, 9), lit ? on : off);
}

void ControlsTest::nothingPaintedWithoutSlice_data()
{
    QTest::addColumn<QString>("background");
    QTest::addColumn<QPoint>("place");

    // The null string matches no branch in the test, so SetParentBackground is not called at all
    // for this row.
    QTest::newRow("never given a background") << QString() << QPoint(20, 10);
    QTest::newRow("no skin") << QStringLiteral("none") << QPoint(20, 10);
    // Too far for both controls: the button would end at 74x64 and the LED at 62x52, against a
    // skin of 60x50.
    QTest::newRow("control reaches past the skin") << QStringLiteral("skin") << QPoint(50, 40);
    QTest::newRow("a later call without a skin") << QStringLiteral("skin, then none") << QPoint(20, 10);
}

void ControlsTest::nothingPaintedWithoutSlice()
{
    QFETCH(QString, background);
    QFETCH(QPoint, place);
    const QImage skin = MakeSkin(kSkinSize);
    QWidget form;
    form.resize(kSkinSize);
    CCustomButton button(0, &form);
    button.setGeometry(QRect(place, QSize(24, 24)));
    button.SetImages(MakeUniform(kOverlaySize, kNormal), MakeUniform(kOverlaySize, kPressed));
    CCustomLED led(&form);
    led.setGeometry(QRect(place, QSize(12, 12)));
    led.SetImages(MakeUniform(QSize(9, 9), kNormal), MakeUniform(QSize(9, 9), kPressed));

    if (background == QLatin1String("none")) {
        QVERIFY(!button.SetParentBackground(QImage()));
        QVERIFY(!led.SetParentBackground(QImage()));
    } else if (background == QLatin1String("skin")) {
        QVERIFY(!button.SetParentBackground(skin));
        QVERIFY(!led.SetParentBackground(skin));
    } else if (background == QLatin1String("skin, then none")) {
        // A slice is first taken successfully, so the failing calls after it have something to
        // drop. If the old slice survived, the marker comparison below would fail.
        QVERIFY(button.SetParentBackground(skin));
        QVERIFY(led.SetParentBackground(skin));
        QVERIFY(!button.SetParentBackground(QImage()));
        QVERIFY(!led.SetParentBackground(QImage()));
    }

    // QImage equality also compares size and format, so the reference is built at the button's
    // size and in the premultiplied format. The LED's reference is a 12x12 cut of it. Overlays
    // were set on both controls, so this also shows that no overlay is drawn without a slice.
    QImage untouched(button.size(), QImage::Format_ARGB32_Premultiplied);
    untouched.fill(kMarker);
    QCOMPARE(RenderOver(button, kMarker), untouched);
    QCOMPARE(RenderOver(led, kMarker), untouched.copy(0, 0, 12, 12));
}

void ControlsTest::missingImagesLeaveTheSkin()
{
    const QImage skin = MakeSkin(kSkinSize);
    QWidget form;
    form.resize(kSkinSize);
    CCustomButton button(0, &form);
    button.setGeometry(20, 10, 24, 24);
    QVERIFY(button.SetParentBackground(skin));
    CCustomLED led(&form);
    led.setGeometry(30, 20, 12, 12);
    // Only the second image is null, and state 1 selects it. The LED must then show bare skin and
    // not fall back to the first image. The button above gets no images at all.
    led.SetImages(MakeUniform(QSize(9, 9), kNormal), QImage());
    QVERIFY(led.SetParentBackground(skin));
    led.SetState(1);

    QCOMPARE(RenderOver(button, kMarker).convertToFormat(QImage::Format_RGB32), skin.copy(button.geometry()));
    QCOMPARE(RenderOver(led, kMarker).convertToFormat(QImage::Format_RGB32), skin.copy(led.geometry()));
}

void ControlsTest::buttonClicks_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<Qt::MouseButton>("mouseButton");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("commands");

    QTest::newRow("left click") << true << Qt::LeftButton << QPoint(5, 5) << 1;
    // Positions are relative to the button, which is 24 wide, so x = 40 is outside it. The press
    // still lands inside, at (5, 5).
    QTest::newRow("released off the button") << true << Qt::LeftButton << QPoint(40, 5) << 0;
    QTest::newRow("right click") << true << Qt::RightButton << QPoint(5, 5) << 0;
    QTest::newRow("disabled") << false << Qt::LeftButton << QPoint(5, 5) << 0;
}

void ControlsTest::buttonClicks()
{
    QFETCH(bool, enabled);
    QFETCH(Qt::MouseButton, mouseButton);
    QFETCH(QPoint, releaseAt);
    QFETCH(int, commands);
    QWidget form;
    form.resize(kSkinSize);
    CCustomButton button(32791, &form);
    button.setGeometry(20, 10, 24, 24);
    button.setEnabled(enabled);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The spies record only what is emitted after they are created, so they must exist before the
    // press.
    QSignalSpy issued(&button, &CCustomButton::commandIssued);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);

    QTest::mousePress(&button, mouseButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button, mouseButton, {}, releaseAt);

    QCOMPARE(issued.count(), commands);
    QCOMPARE(clicked.count(), commands);
    // The argument exists only if a signal was recorded. The count check above has already
    // returned on a mismatch, so first() is not called on an empty list here. The number is the
    // one given to the constructor.
    if (commands > 0)
        QCOMPARE(issued.first().first().toInt(), 32791);
}

void ControlsTest::exStaticStartsWithButtonFace()
{
    CExStatic field;
    field.resize(40, 16);
    const QColor face = field.palette().color(QPalette::Button);
    QCOMPARE(field.GetBackgroundColor(), face);

    QImage expected(field.size(), QImage::Format_ARGB32_Premultiplied);
    // One flat colour over the whole field also proves that a new field draws no edge and no text.
    expected.fill(face);
    QCOMPARE(RenderOver(field, kMarker), expected);
}

void ControlsTest::exStaticEdgeAndText()
{
    const QRgb white = qRgb(255, 255, 255);
    const QRgb red = qRgb(255, 0, 0);
    CExStatic field;
    field.resize(120, 24);
    field.setFont(SharpFont(16));
    field.SetBackgroundColor(QColor(white));
    field.SetTextColor(QColor(red));
    // Longer than the field: it has to be cut at the right.
    field.SetWindowText(QStringLiteral("HHHHHHHHHHHHHHHHHHHHHHHH"));

    const QImage plain = RenderOver(field, kMarker);
    QCOMPARE(plain.pixel(0, 0), white);
    // Kept as the reference for the edged rendering, where the same text has to begin exactly four
    // columns further right.
    const int plainStart = FirstColumnOf(plain, red);
    QVERIFY(plainStart >= 0);
    QVERIFY(plainStart <= 2);  // at the left edge, but for the glyph's bearing

    field.SetClientEdge(true);
    const QImage edged = RenderOver(field, kMarker);
    const QRgb shadow = field.palette().color(QPalette::Dark).rgb();
    const QRgb light = field.palette().color(QPalette::Midlight).rgb();
    // Guards the checks below: with equal colours they could not tell the dark top and left sides
    // from the light right and bottom ones.
    QVERIFY(shadow != light);
    QCOMPARE(edged.pixel(0, 0), shadow);
    QCOMPARE(edged.pixel(60, 0), shadow);
    QCOMPARE(edged.pixel(0, 12), shadow);
    // The field is 120x24, so its last column is 119 and its last row 23. The top-right corner
    // belongs to the light side, although the rest of the top row is dark.
    QCOMPARE(edged.pixel(119, 0), light);
    QCOMPARE(edged.pixel(119, 12), light);
    QCOMPARE(edged.pixel(60, 23), light);
    QCOMPARE(FirstColumnOf(edged, red), plainStart + 4);
    // The text stops 4 pixels short of the right edge.
    QVERIFY(HasColourIn(edged, QRect(100, 2, 15, 20), red));
    // Looks at columns 116 to 118 and rows 1 to 22, leaving out the edge itself. Column 115 is the
    // last one text may use.
    QVERIFY(!HasColourIn(edged, QRect(116, 1, 3, 22), red));
}

void ControlsTest::statusTextRepaintsParentUnderIt()
{
    CountingParent form;
    form.resize(kSkinSize.width() * 3, kSkinSize.height());
    CStatusTextArea timeText(&form);
    timeText.setGeometry(10, 15, 130, 20);
    timeText.setFont(SharpFont(12));
    QPalette palette = timeText.palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    timeText.setPalette(palette);
    // Taken after setGeometry, and before show, in the parent's coordinates.
    form.watched = timeText.geometry();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QString text = QStringLiteral("0:00:00 / 0:00:00");
    for (int round = 0; round < 2; ++round) {  // the same text twice
        // Showing the form has already painted the area, so only an increase from here on counts.
        // No events are processed between SetWindowText and the check, so the parent must be
        // repainted before that call returns, even when the text has not changed.
        const int before = form.paintsOfWatched;
        timeText.SetWindowText(text);
        QCOMPARE(timeText.GetWindowText(), text);
        QVERIFY2(form.paintsOfWatched > before, "the parent was not repainted under the text");
    }

    // Drawn straight over the parent: right-aligned text, the parent's own
    // colour everywhere else.
    const QImage shown = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area = timeText.geometry();
    // The area spans columns 10 to 139. Text must appear in columns 90 to 139 and none in 10 to
    // 19, which tells right alignment from left.
    QVERIFY(HasColourIn(shown, area.adjusted(80, 0, 0, 0), qRgb(255, 255, 255)));
    QVERIFY(!HasColourIn(shown, area.adjusted(0, 0, -120, 0), qRgb(255, 255, 255)));
    QCOMPARE(shown.pixel(area.left() + 2, area.top() + 2), qRgb(0x30, 0x60, 0x90));
}

// A PNG loads premultiplied; one that is missing or not a PNG loads as
// nothing.
void ControlsTest::loadsPngImagesPremultiplied()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage straight(2, 1, QImage::Format_ARGB32);
    straight.setPixel(0, 0, qRgba(200, 100, 50, 128));
    straight.setPixel(1, 0, qRgba(10, 20, 30, 255));
    // PNG is lossless and stores straight alpha, so the loader receives exactly these values and
    // has to do the premultiplying.
    QVERIFY(straight.save(dir.filePath("image.png"), "PNG"));
    QFile junk(dir.filePath("junk.png"));
    QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not a PNG") > 0);
    // Closing flushes the bytes to disk before the loader opens the file by name.
    junk.close();

    const QImage loaded = LoadPngResource(dir.filePath("image.png"));
    QCOMPARE(loaded.format(), QImage::Format_ARGB32_Premultiplied);
    // At alpha 128 the channels 200, 100 and 50 become 100, 50 and 25. The opaque second pixel
    // stays as it was.
    QCOMPARE(loaded.pixel(0, 0), qRgba((200 * 128 + 127) / 255, (100 * 128 + 127) / 255, (50 * 128 + 127) / 255, 128));
    QCOMPARE(loaded.pixel(1, 0), qRgba(10, 20, 30, 255));
    QVERIFY(LoadPngResource(dir.filePath("missing.png")).isNull());
    QVERIFY(LoadPngResource(dir.filePath("junk.png")).isNull());
}

// Supplies main() with the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
