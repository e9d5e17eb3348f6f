/*
 * Drives the seek bar with simulated mouse and wheel events, and its scroll helper with plain
 * report sequences, then checks positions, event order and painted pixels. A fixture joins the
 * two: the slider's scroll signal and its press callback both end in the helper's ProcessHScroll,
 * and the helper's begin, track and end calls land in one log beside the presses and releases. The
 * expected numbers belong to one geometry, a 276 pixel channel whose hit area starts at x 33, so a
 * change of geometry means working them out again.
 */
#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "tests/ui/controls/SkinFixtures.h"
#include "ui/seekbar/ScrollCode.h"
#include "ui/seekbar/SeekControlEventListener.h"
#include "ui/seekbar/SeekControlHelper.h"
#include "ui/seekbar/SeekbarSliderCtrl.h"
#include "ui/seekbar/SeekbarSliderCtrlEventListener.h"

using namespace skin_fixtures;

namespace {

constexpr QRgb kMarker = 0xff00ff00;  // opaque green: "nothing painted here"
// Both thumb colours are translucent, so a painted thumb pixel depends on the skin below it and is
// compared with a blend, not with the colour itself.
const QRgb kThumb = qRgba(230, 230, 240, 170);
const QRgb kThumbPressed = qRgba(250, 160, 40, 220);
const QRect kWindowRect(179, 124, 342, 32);  // the form's place of the seek bar

// Records what the form hears, and reacts to a press as the form does: it
// reports a thumb track at the current position to its helper.
class SeekLog : public ISeekbarSliderCtrlEventListener, public ISeekControlEventListener {
public:
    // Both interfaces write to this one list, so comparing it also checks the order between them,
    // such as "end 40" before "released".
    QStringList events;
    // With either pointer left null, as in processHScrollSequences, a press is only recorded and
    // starts no track.
    CSeekbarSliderCtrl* slider = nullptr;
    CSeekControlHelper* helper = nullptr;

    void OnSliderPressed(bool bPressed) override
    {
        events << (bPressed ? QStringLiteral("pressed") : QStringLiteral("released"));
        // This call bypasses hScroll, so the track of the press shows in events but not in
        // FormSeekbar::scrolls. The position is read during the callback: a click at x 171 on a
        // bar at 0 logs "begin 150", so the slider has to move before it reports the press.
        if (bPressed && slider != nullptr && helper != nullptr)
            helper->ProcessHScroll(SB_THUMBTRACK, slider->GetPos(), slider);
    }
    void OnSeekTracking(int nPos, bool bTracking) override
    {
        // The flag goes in as a number, so true reads "track 150 1".
        events << QStringLiteral("track %1 %2").arg(nPos).arg(bTracking);
    }
    void OnSeekBegin(int nPos) override { events << QStringLiteral("begin %1").arg(nPos); }
    void OnSeekEnd(int nPos) override { events << QStringLiteral("end %1").arg(nPos); }
};

// The seek bar set up on a skinned form as the form sets it up, its scroll
// reports recorded (code, position) and handed to the form's helper.
class FormSeekbar {
public:
    QImage skin = MakeSkin(QSize(709, 567));
    QWidget form;
    // Declared after its parent form, so it is destroyed first and takes itself off the form's
    // child list; in the other order the form would try to delete a member.
    CSeekbarSliderCtrl slider{&form};
    CSeekControlHelper helper;
    SeekLog log;
    QList<QPoint> scrolls;

    // With takeBackground false the bar starts without a skin slice, which lets painting() call
    // SetParentBackground itself and check the result.
    explicit FormSeekbar(int rangeMax = 300, bool takeBackground = true)
    {
        form.resize(skin.size());
        log.slider = &slider;
        log.helper = &helper;
        helper.SetListener(&log);
        slider.SetListener(&log);
        slider.SetMargins(QMargins(0, 11, 0, 10));
        slider.SetChannelRect(QRect(212, 142, 276, 30));  // (212, 142)-(488, 172)
        slider.SetWindowRect(kWindowRect);
        // Works from the margins and channel set above, so it has to follow them; a test that
        // changes the channel later calls it again.
        slider.UpdateHitArea();
        slider.setGeometry(slider.GetWindowRect());
        if (takeBackground)
            slider.SetParentBackground(skin);
        slider.SetThumbImages(MakeUniform(QSize(30, 30), kThumb), MakeUniform(QSize(30, 30), kThumbPressed));
        slider.SetRangeMax(rangeMax);
        // Records each report before the helper acts on it, then passes it on with the slider,
        // from which the helper can read the position when a report carries none.
        QObject::connect(&slider, &CSeekbarSliderCtrl::hScroll, [this](int nSBCode, int nPos) {
            scrolls << QPoint(nSBCode, nPos);
            helper.ProcessHScroll(nSBCode, nPos, &slider);
        });
    }

    // Shows the slider along with its parent, ready for mouse events. The result is false if the
    // window is not exposed in time, so callers wrap it in QVERIFY.
    bool Show()
    {
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }

    // The pixel the slider paints at the thumb image's centre.
    QRgb ThumbCentre()
    {
        // The offset is half of the 30 pixel image. GetThumbRect() is 60 high, so its own centre
        // would lie near the image's bottom edge.
        const QPoint centre = slider.GetThumbRect().topLeft() + QPoint(15, 15);
        return RawPixel(RenderOver(slider, kMarker), centre.x(), centre.y());
    }
    // Turns a slider coordinate into a skin coordinate: (42, 15) reads the skin at (221, 139).
    QRgb SkinUnder(const QPoint& pt) const { return skin.pixel(kWindowRect.topLeft() + pt); }
};

}  // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, so the two names
// have to stay in step.
class SeekbarTest : public QObject {
    Q_OBJECT

private slots:
    void hitArea_data();
    void hitArea();
    void clickPositions_data();
    void clickPositions();
    void clickReports_data();
    void clickReports();
    void dragFromTenToForty();
    void disablingWhilePressedEndsTheTrack();
    void wheelLeavesThePosition();
    void processHScrollSequences_data();
    void processHScrollSequences();
    void painting_data();
    void painting();
};

void SeekbarTest::hitArea_data()
{
    QTest::addColumn<QSize>("channel");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<QList<int>>("expected");  // left, top, right, bottom

    const QMargins form(0, 11, 0, 10);
    // The rows fit left = height + 3 + left margin, right = width + height + 3 - right margin, top
    // = 2 + top margin and bottom = height + 2 - bottom margin. Here that is 30 + 3 = 33, 276 + 33
    // = 309, 2 + 11 = 13 and 30 + 2 - 10 = 22.
    QTest::newRow("the form's") << QSize(276, 30) << form << QList<int>{33, 13, 309, 22};
    QTest::newRow("channel not set yet") << QSize(0, 0) << form << QList<int>{0, 0, 0, 0};
    // Left would be 33 - 40 = -7, and one negative edge clears all four.
    QTest::newRow("a negative edge") << QSize(276, 30) << QMargins(-40, 11, 0, 10) << QList<int>{0, 0, 0, 0};
    // Left would be 53 and right 43; only this crossed pair becomes 0, while top and bottom stay.
    QTest::newRow("right before left") << QSize(10, 30) << QMargins(20, 11, 0, 10) << QList<int>{0, 13, 0, 22};
    // The lower channel moves left to 5 + 3 = 8. Top 13 lies below bottom 7, so that pair becomes
    // 0 and the horizontal one stays.
    QTest::newRow("bottom above top") << QSize(276, 5) << QMargins(0, 11, 0, 0) << QList<int>{8, 0, 284, 0};
}

void SeekbarTest::hitArea()
{
    QFETCH(QSize, channel);
    QFETCH(QMargins, margins);
    QFETCH(QList<int>, expected);
    // This slider gets no parent and no window rectangle, so the expected edges rest on margins
    // and channel alone.
    CSeekbarSliderCtrl slider;
    slider.SetMargins(margins);
    slider.SetChannelRect(QRect(QPoint(212, 142), channel));
    slider.UpdateHitArea();
    const SeekbarHitArea area = slider.GetHitArea();
    QCOMPARE((QList<int>{area.left, area.top, area.right, area.bottom}), expected);
}

void SeekbarTest::clickPositions_data()
{
    QTest::addColumn<int>("channelWidth");
    QTest::addColumn<int>("start");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("pressed");

    // The form's seek bar with a range of 0 to 300 seconds; the hit area is
    // x 33 to 309, y 13 to 22, and the thumb's centre runs along it.
    QTest::newRow("middle") << 276 << 0 << QPoint(171, 17) << 150 << true;
    // Starts at the far end, since a bar already at 0 could not show that the click moved it.
    QTest::newRow("left edge") << 276 << 300 << QPoint(33, 17) << 0 << true;
    QTest::newRow("right edge") << 276 << 0 << QPoint(309, 17) << 300 << true;
    QTest::newRow("x 100 rounds 73.3 down") << 276 << 0 << QPoint(100, 17) << 73 << true;
    QTest::newRow("top edge") << 276 << 0 << QPoint(171, 13) << 150 << true;
    QTest::newRow("bottom edge") << 276 << 0 << QPoint(171, 22) << 150 << true;
    QTest::newRow("above the hit area") << 276 << 0 << QPoint(171, 12) << 0 << false;
    QTest::newRow("below the hit area") << 276 << 0 << QPoint(171, 23) << 0 << false;
    // Starts at 300 to keep the thumb away: at 0 it would cover x 18 to 47, and x 32 would count
    // as a press on the thumb.
    QTest::newRow("left of the hit area") << 276 << 300 << QPoint(32, 17) << 300 << false;
    QTest::newRow("right of the hit area") << 276 << 0 << QPoint(310, 17) << 0 << false;
    // The thumb takes presses over its whole image, so y 8 works here although the hit area begins
    // at y 13.
    QTest::newRow("on the thumb above the hit area") << 276 << 150 << QPoint(171, 8) << 150 << true;
    // x 176 on the bare channel would stand for about 155; a press on the thumb leaves the
    // position at 150.
    QTest::newRow("on the thumb, off its centre") << 276 << 150 << QPoint(176, 17) << 150 << true;
    // Channel 0 wide: the hit area is the single column x 33.
    QTest::newRow("hit area of no width") << 0 << 300 << QPoint(33, 17) << 0 << true;
}

void SeekbarTest::clickPositions()
{
    QFETCH(int, channelWidth);
    QFETCH(int, start);
    QFETCH(QPoint, click);
    QFETCH(int, expected);
    QFETCH(bool, pressed);
    FormSeekbar bar;
    bar.slider.SetChannelRect(QRect(212, 142, channelWidth, 30));
    bar.slider.UpdateHitArea();
    bar.slider.SetPos(start);
    QVERIFY(bar.Show());

    QTest::mouseClick(&bar.slider, Qt::LeftButton, {}, click);

    QCOMPARE(bar.slider.GetPos(), expected);
    QCOMPARE(bar.log.events.contains(QStringLiteral("pressed")), pressed);
    // Checked in every row, so a click that missed has to leave the slider and helper idle just
    // like one that landed.
    QVERIFY(!bar.slider.IsPressed());
    QVERIFY(!bar.helper.IsTracking());
}

void SeekbarTest::clickReports_data()
{
    QTest::addColumn<int>("rangeMax");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<QList<QPoint>>("scrolls");  // (code, position)
    QTest::addColumn<QStringList>("events");

    // The press logs the first track, and the thumb position logs the second and ends it, so the
    // end of scrolling that follows adds nothing. In the next row no thumb position is sent and
    // the end of scrolling closes the track instead.
    QTest::newRow("in the hit area")
        << 300 << QPoint(171, 17) << QList<QPoint>{{SB_THUMBPOSITION, 150}, {SB_ENDSCROLL, 150}}
        << QStringList{"pressed", "begin 150", "track 150 1", "track 150 1", "end 150", "released"};
    // Range 0 to 1: x 100 stands for 0, and the thumb at 0 does not reach it.
    QTest::newRow("where the thumb cannot reach")
        << 1 << QPoint(100, 17) << QList<QPoint>{{SB_ENDSCROLL, 0}}
        << QStringList{"pressed", "begin 0", "track 0 1", "track 0 1", "end 0", "released"};
    QTest::newRow("beside the channel") << 300 << QPoint(171, 12) << QList<QPoint>{} << QStringList{};
}

void SeekbarTest::clickReports()
{
    QFETCH(int, rangeMax);
    QFETCH(QPoint, click);
    QFETCH(QList<QPoint>, scrolls);
    QFETCH(QStringList, events);
    FormSeekbar bar(rangeMax);
    QVERIFY(bar.Show());

    QTest::mouseClick(&bar.slider, Qt::LeftButton, {}, click);

    QCOMPARE(bar.scrolls, scrolls);
    QCOMPARE(bar.log.events, events);
}

void SeekbarTest::dragFromTenToForty()
{
    FormSeekbar bar;
    bar.slider.SetPos(10);
    QVERIFY(bar.Show());
    // Position 10 lies 10 * 276 / 300 = 9.2 pixels along, cut to 9: the centre is at x 33 + 9 = 42
    // and the left edge 15 before it.
    QCOMPARE(bar.slider.GetThumbRect(), QRect(27, 0, 30, 60));
    QVERIFY(Near(bar.ThumbCentre(), BlendOver(kThumb, bar.SkinUnder(QPoint(42, 15)))));

    QTest::mousePress(&bar.slider, Qt::LeftButton, {}, QPoint(42, 17));  // the thumb's centre
    QVERIFY(bar.slider.IsPressed());
    QVERIFY(Near(bar.ThumbCentre(), BlendOver(kThumbPressed, bar.SkinUnder(QPoint(42, 15)))));
    // The three stops lie 18, 28 and 37 pixels into the 276, which stand for 20, 30 and 40 of 300.
    for (const int x : {51, 61, 70})
        QTest::mouseMove(&bar.slider, QPoint(x, 17));
    QTest::mouseRelease(&bar.slider, Qt::LeftButton, {}, QPoint(70, 17));

    QCOMPARE(bar.slider.GetPos(), 40);
    QCOMPARE(bar.scrolls, (QList<QPoint>{{SB_THUMBTRACK, 20},
                                         {SB_THUMBTRACK, 30},
                                         {SB_THUMBTRACK, 40},
                                         {SB_THUMBPOSITION, 40},
                                         {SB_ENDSCROLL, 40}}));
    QCOMPARE(bar.log.events, (QStringList{"pressed", "begin 10", "track 10 1", "track 20 1", "track 30 1",
                                          "track 40 1", "track 40 1", "end 40", "released"}));
    QVERIFY(!bar.slider.IsPressed());
    // Position 40 gives 36.8 pixels, cut to 36, so the thumb comes to rest at x 69 and not at x
    // 70, where the mouse let go.
    QVERIFY(Near(bar.ThumbCentre(), BlendOver(kThumb, bar.SkinUnder(QPoint(69, 15)))));
}

void SeekbarTest::disablingWhilePressedEndsTheTrack()
{
    FormSeekbar bar;
    bar.slider.SetPos(10);
    QVERIFY(bar.Show());
    QTest::mousePress(&bar.slider, Qt::LeftButton, {}, QPoint(42, 17));
    QTest::mouseMove(&bar.slider, QPoint(51, 17));
    QCOMPARE(bar.slider.GetPos(), 20);

    bar.slider.setEnabled(false);

    QVERIFY(!bar.slider.IsPressed());
    QVERIFY(!bar.helper.IsTracking());
    // The second "track 20 1" and the "end 20" come from the end of scrolling; no thumb position
    // is sent when the bar is disabled.
    QCOMPARE(bar.log.events,
             (QStringList{"pressed", "begin 10", "track 10 1", "track 20 1", "track 20 1", "end 20", "released"}));
    QVERIFY(Near(bar.ThumbCentre(), BlendOver(kThumb, bar.SkinUnder(QPoint(51, 15)))));

    // The drag is over: the held button moves nothing, enabled again or not,
    // and its release reports nothing.
    const int reported = bar.log.events.size();
    // A live drag would show up here, as x 150 and x 200 stand for positions near 127 and 181.
    QTest::mouseMove(&bar.slider, QPoint(150, 17));
    bar.slider.setEnabled(true);
    QTest::mouseMove(&bar.slider, QPoint(200, 17));
    QTest::mouseRelease(&bar.slider, Qt::LeftButton, {}, QPoint(200, 17));
    QCOMPARE(bar.slider.GetPos(), 20);
    QCOMPARE(bar.log.events.size(), reported);
    QCOMPARE(bar.scrolls, (QList<QPoint>{{SB_THUMBTRACK, 20}, {SB_ENDSCROLL, 20}}));
}

void SeekbarTest::wheelLeavesThePosition()
{
    FormSeekbar bar;
    // Mid-range leaves room both ways, so a wheel step in either direction would show.
    bar.slider.SetPos(150);
    QVERIFY(bar.Show());
    for (const QPoint delta : {QPoint(0, 120), QPoint(0, -120), QPoint(120, 0)}) {
        const QPointF at(171, 17);
        QWheelEvent wheel(at, bar.slider.mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&bar.slider, &wheel);
        QVERIFY(wheel.isAccepted());  // taken, so it scrolls nothing behind the bar either
        QCOMPARE(bar.slider.GetPos(), 150);
    }
    QVERIFY(bar.scrolls.isEmpty());
    QVERIFY(bar.log.events.isEmpty());
}

void SeekbarTest::processHScrollSequences_data()
{
    QTest::addColumn<QList<QPoint>>("reports");  // (code, position)
    QTest::addColumn<int>("barPos");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("trackingAfter");

    // The bar stands at 40 throughout, so "begin 10" and "track 20 1" prove that thumb reports are
    // taken at their own position.
    QTest::newRow("a drag from 10 to 40")
        << QList<QPoint>{{SB_THUMBTRACK, 10}, {SB_THUMBTRACK, 20}, {SB_THUMBTRACK, 40}, {SB_THUMBPOSITION, 40},
                         {SB_ENDSCROLL, 0}}
        << 40
        << QStringList{"begin 10", "track 10 1", "track 20 1", "track 40 1", "track 40 1", "end 40"} << false;
    // The end of scrolling carries no position: the bar's own is taken.
    QTest::newRow("a press ended by the end of scrolling alone")
        << QList<QPoint>{{SB_THUMBTRACK, 150}, {SB_ENDSCROLL, 0}} << 150
        << QStringList{"begin 150", "track 150 1", "track 150 1", "end 150"} << false;
    // None of these codes opens a track, and an end of scrolling without one is silent.
    QTest::newRow("keyboard and page moves")
        << QList<QPoint>{{SB_LINEDOWN, 0}, {SB_PAGEUP, 0}, {SB_PAGEDOWN, 0}, {SB_LINEUP, 0}, {SB_TOP, 0},
                         {SB_BOTTOM, 0}, {SB_ENDSCROLL, 0}}
        << 7 << QStringList{} << false;
    QTest::newRow("a thumb position without a track") << QList<QPoint>{{SB_THUMBPOSITION, 40}} << 40
                                                      << QStringList{} << false;
    // The first drag ends at its reported 1 while the bar is at 2. Ending it clears the tracking
    // flag, so the next thumb track begins anew.
    QTest::newRow("two drags")
        << QList<QPoint>{{SB_THUMBTRACK, 1}, {SB_THUMBPOSITION, 1}, {SB_THUMBTRACK, 2}, {SB_ENDSCROLL, 0}} << 2
        << QStringList{"begin 1", "track 1 1", "track 1 1", "end 1", "begin 2", "track 2 1", "track 2 1", "end 2"}
        << false;
    QTest::newRow("still dragging") << QList<QPoint>{{SB_THUMBTRACK, 7}, {SB_THUMBTRACK, 8}} << 8
                                    << QStringList{"begin 7", "track 7 1", "track 8 1"} << true;
}

void SeekbarTest::processHScrollSequences()
{
    QFETCH(QList<QPoint>, reports);
    QFETCH(int, barPos);
    QFETCH(QStringList, events);
    QFETCH(bool, trackingAfter);
    CSeekbarSliderCtrl seekbar;
    seekbar.SetRangeMax(300);
    seekbar.SetPos(barPos);
    SeekLog log;
    CSeekControlHelper helper(&log);
    CSeekControlHelper silent;  // no listener: the tracking flag still follows

    QVERIFY(!helper.IsTracking());
    for (const QPoint& report : reports) {
        helper.ProcessHScroll(report.x(), report.y(), &seekbar);
        silent.ProcessHScroll(report.x(), report.y(), &seekbar);
    }

    QCOMPARE(log.events, events);
    QCOMPARE(helper.IsTracking(), trackingAfter);
    QCOMPARE(silent.IsTracking(), trackingAfter);
}

void SeekbarTest::painting_data()
{
    QTest::addColumn<bool>("giveSkin");
    QTest::addColumn<QRect>("windowRect");
    QTest::addColumn<bool>("thumbImages");
    QTest::addColumn<bool>("ready");

    QTest::newRow("skin slice, then the thumb") << true << kWindowRect << true << true;
    QTest::newRow("no slice yet: the thumb alone") << false << kWindowRect << true << false;
    // The rectangle would reach (742, 582) on a skin of 709 x 567, so the slice is refused and the
    // marker shows around the thumb.
    QTest::newRow("window rectangle off the skin") << true << QRect(400, 550, 342, 32) << true << false;
    QTest::newRow("no thumb images: the slice alone") << true << kWindowRect << false << true;
}

void SeekbarTest::painting()
{
    QFETCH(bool, giveSkin);
    QFETCH(QRect, windowRect);
    QFETCH(bool, thumbImages);
    QFETCH(bool, ready);
    FormSeekbar bar(300, false);
    // Moves only the rectangle used for the slice; the widget keeps the geometry from the
    // constructor, so the rendered size is the same in all rows.
    bar.slider.SetWindowRect(windowRect);
    if (!thumbImages)
        bar.slider.SetThumbImages(QImage(), QImage());
    if (giveSkin)
        QCOMPARE(bar.slider.SetParentBackground(bar.skin), ready);
    bar.slider.SetPos(150);

    const QRect thumb(QPoint(156, 0), QSize(30, 30));  // centred on x 171, the middle of the hit area
    if (thumbImages)
        QCOMPARE(bar.slider.GetThumbRect(), QRect(156, 0, 30, 60));
    else
        QCOMPARE(bar.slider.GetThumbWidth(), 0);

    const QImage painted = RenderOver(bar.slider, kMarker);
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            // Without a slice the slider must leave its background untouched, so the marker is
            // expected there and also under the translucent thumb.
            const QRgb base = ready ? bar.SkinUnder(QPoint(x, y)) : kMarker;
            const bool onThumb = thumbImages && thumb.contains(x, y);
            const QRgb expected = onThumb ? BlendOver(kThumb, base) : base;
            if (!Near(RawPixel(painted, x, y), expected))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(Describe(RawPixel(painted, x, y)), Describe(expected))));
        }
    }
}

// Supplies main() with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(SeekbarTest)
#include "SeekbarTest.moc"
