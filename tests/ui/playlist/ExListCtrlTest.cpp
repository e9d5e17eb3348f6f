/*
 * Tests the play list control from its helper functions up to complete mouse drags and file drops.
 * Text shortening, the column width rule and the insert positions are checked from tables, while
 * the other tests build a list with MakeList, show it, send events to its viewport and look at its
 * state, signals and grabbed pixels. Two coordinate systems run through all of it: item
 * rectangles, hit tests and reported points count from the top of the client area with the header,
 * whereas mouse and drop events count from the viewport below the header. Moves and drops are
 * reported only once the event loop runs, so the tests first check that nothing has arrived and
 * then wait.
 */
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <memory>
#include <vector>

#include "ui/playlist/ColumnWidthRule.h"
#include "ui/playlist/ExListCtrl.h"
#include "ui/playlist/TextShortening.h"

namespace {

// The 21 pixels are 20 of row background and a grid line at the bottom.
constexpr int kRowHeight = 21;
// Fixed colours put into the list's palette, so that the pixel checks do not depend on the
// platform's theme.
const QColor kHighlight(10, 20, 200);
const QColor kHighlightText(250, 250, 250);
const QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);
const QRgb kGrey = qRgb(0xE0, 0xE0, 0xE0);
const QRgb kGridLine = qRgb(0xF0, 0xF0, 0xF0);
const QRgb kBlack = qRgb(0, 0, 0);

// The form's play list: four columns, a 50-pixel minimum, 676 x 330.
std::unique_ptr<CExListCtrl> MakeList(int nRows, QSize size = QSize(676, 330))
{
    auto pList = std::make_unique<CExListCtrl>();
    pList->InsertColumn(0, "Playing", 60);
    pList->InsertColumn(1, "Artist", 165);
    pList->InsertColumn(2, "Title", 340);
    pList->InsertColumn(3, "Duration", 110);
    // With a minimum set, the width rule is active: the 110 given to the last column is only a
    // start, and painting replaces it by whatever the other three leave free.
    pList->m_nMinColumnWidth = 50;
    pList->SetRowHeight(kRowHeight);
    QPalette palette = pList->palette();
    palette.setColor(QPalette::Highlight, kHighlight);
    palette.setColor(QPalette::HighlightedText, kHighlightText);
    pList->setPalette(palette);
    // Rows start with empty texts, which keeps most of each row plain background for the pixel
    // checks.
    for (int i = 0; i < nRows; ++i)
        pList->InsertItem(i, QString());
    pList->resize(size);
    return pList;
}

bool ShowAndWait(QWidget& widget)
{
    widget.show();
    // Pixels, rectangles and mouse events mean little before the window is exposed. The events
    // handled afterwards let the first layout and paint finish.
    if (!QTest::qWaitForWindowExposed(&widget))
        return false;
    QApplication::processEvents();
    return true;
}

int HeaderHeight(const CExListCtrl& list)
{
    // The first visible row starts right under the header, also in a scrolled list, so its top is
    // the header's height. The list must have at least one row.
    return list.GetItemRect(list.GetTopIndex()).top();
}

// A point in the viewport (where the mouse events go) inside a row, dy pixels
// below the row's top.
QPoint InRow(const CExListCtrl& list, int nRow, int nDy, int nX = 100)
{
    // Row rectangles include the header and viewport points do not, so the header is taken off. In
    // an unscrolled list, row 5 with nDy 5 gives y = 5 * 21 + 5 = 110.
    return QPoint(nX, list.GetItemRect(nRow).top() - HeaderHeight(list) + nDy);
}

// A pixel of the row in client (= widget) coordinates, right of every text
// (inside the last column's inset).
QRgb RowPixel(const QImage& image, const CExListCtrl& list, int nRow, int nDy)
{
    // No header is subtracted here, because the grabbed image shows the whole widget and item
    // rectangles count from its top.
    return image.pixel(list.viewport()->width() - 2, list.GetItemRect(nRow).top() + nDy);
}

QImage Grab(CExListCtrl& list)
{
    // grab() paints the widget at once, so changes are visible without going through the event
    // loop, and anything the list does while painting happens here too.
    return list.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Presses in the upper half of row 5 and moves sideways just past the drag distance. The button
// stays down on return: the caller has to end the drag. Reordering must be enabled beforehand.
void StartDragOnRow5(CExListCtrl& list)
{
    QWidget* pViewport = list.viewport();
    const QPoint press = InRow(list, 5, 5);
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(pViewport, press + QPoint(QApplication::startDragDistance() + 4, 0));
}

// Widths: 10 pixels a character, 3 for a dot, 2 for a combining acute accent.
int FakeWidth(const QString& text)
{
    int nWidth = 0;
    // Counting code points and not QChars makes a surrogate pair one character of 10 pixels.
    // "abc..." is 30 + 9 = 39.
    for (char32_t c : text.toUcs4())
        nWidth += c == U'.' ? 3 : c == 0x0301 ? 2 : 10;
    return nWidth;
}

// Blending a half-transparent pixel may round differently from the sum in the test, so each
// channel may be off by a little.
bool NearlyEqual(QRgb a, QRgb b, int nTolerance = 2)
{
    return std::abs(qRed(a) - qRed(b)) <= nTolerance && std::abs(qGreen(a) - qGreen(b)) <= nTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= nTolerance;
}

QString ColourText(QRgb c)
{
    // Colours are compared as text so that a failed check prints readable channel values.
    return QString::asprintf("(%d, %d, %d)", qRed(c), qGreen(c), qBlue(c));
}

}  // namespace

// Each slot with a _data partner runs once per table row; the others build one list and go through
// a whole sequence of actions.
class ExListCtrlTest : public QObject {
    Q_OBJECT

private slots:
    void shortensOnCharacterBoundaries_data();
    void shortensOnCharacterBoundaries();
    void columnWidthRule_data();
    void columnWidthRule();
    void widthRuleTakesEffectAtTheNextPaint();
    void paintsRowsHighlightAndPlayingMark();
    void insertPositions_data();
    void insertPositions();
    void dragsRow5BelowRow7();
    void endedDragWithoutMoveSendsNothing_data();
    void endedDragWithoutMoveSendsNothing();
    void autoScrollsWhileResting();
    void dropsOnlyLocalFiles_data();
    void dropsOnlyLocalFiles();
    void eachDropCarriesItsOwnPoint();
    void selectsByMouseAndReportsClicks();
};

void ExListCtrlTest::shortensOnCharacterBoundaries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");

    const QString note = QString::fromUcs4(U"\U0001F3B5");
    QTest::newRow("empty") << QString() << 0 << QString();
    QTest::newRow("fits exactly") << "abc" << 30 << "abc";
    // The full text needs 40 pixels and has 39, which is exactly what three letters and the dots
    // take.
    QTest::newRow("longest part with dots") << "abcd" << 39 << "abc...";
    // "abc..." would take 39 of the 35 pixels, so one more letter goes and "ab..." takes 29.
    QTest::newRow("cut further back") << "abcdef" << 35 << "ab...";
    // Even "a..." is 19 pixels wide, but the first character is kept whatever the width, so the
    // result may be wider than the column.
    QTest::newRow("nothing fits keeps first character") << "abcdef" << 5 << "a...";
    QTest::newRow("one character too wide") << "W" << 5 << "W...";
    // Two notes and the dots take 20 + 9 = 29. A cut between the halves of a pair would leave a
    // broken character.
    QTest::newRow("surrogate pair kept whole") << note + note + note << 29 << note + note + "...";
    // The text is 42 pixels wide. With the accented b and dots it is 41, still too wide. "xab..."
    // would fit with 39 but strip the b of its accent, so the cut goes back to "xa...".
    QTest::newRow("accent stays with its letter") << QString("xab\u0301c") << 40 << "xa...";
    QTest::newRow("long text not cut at a buffer size") << QString(300, 'a') << 3000 << QString(300, 'a');
    // 299 letters and the dots take 2990 + 9 = 2999, so just one letter is given up.
    QTest::newRow("long text shortened") << QString(300, 'a') << 2999 << QString(299, 'a') + "...";
}

void ExListCtrlTest::shortensOnCharacterBoundaries()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);

    const ShortenedText result = ShortenTextToWidth(text, width, FakeWidth);
    QCOMPARE(result.text, expected);
    // The flag must be set exactly when the text was changed, so it stays off for an empty text
    // and an exact fit.
    QCOMPARE(result.bShortened, expected != text);
}

void ExListCtrlTest::columnWidthRule_data()
{
    QTest::addColumn<std::vector<int>>("widths");
    QTest::addColumn<int>("minWidth");
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<std::vector<int>>("expected");

    // The rule in numbers: columns before the last are raised to the minimum, then the last takes
    // the rest of the client width. Here 660 - 60 - 165 - 340 leaves 95.
    QTest::newRow("last column fills") << std::vector{60, 165, 340, 110} << 50 << 660 << std::vector{60, 165, 340, 95};
    // The second column is raised from 30 to 50 first, and only then is the rest worked out: 660 -
    // 60 - 50 - 340 = 210.
    QTest::newRow("narrow column widened") << std::vector{60, 30, 340, 110} << 50 << 660
                                           << std::vector{60, 50, 340, 210};
    QTest::newRow("shrunk middle column") << std::vector{60, 165, 200, 95} << 50 << 660
                                          << std::vector{60, 165, 200, 235};
    // The first three columns already take 900 of 660 pixels. They are not shrunk; the last one
    // falls back to the minimum, which is 0 in the next row. With a negative minimum the last
    // column keeps the 10 it had.
    QTest::newRow("no room keeps minimum") << std::vector{300, 300, 300, 10} << 50 << 660
                                           << std::vector{300, 300, 300, 50};
    QTest::newRow("no minimum and no room") << std::vector{300, 300, 300, 10} << 0 << 660
                                            << std::vector{300, 300, 300, 0};
    QTest::newRow("negative minimum and no room") << std::vector{300, 300, 300, 10} << -5 << 660
                                                  << std::vector{300, 300, 300, 10};
    QTest::newRow("no minimum") << std::vector{10, 20} << 0 << 100 << std::vector{10, 90};
    QTest::newRow("single column") << std::vector{100} << 50 << 660 << std::vector{660};
    QTest::newRow("no columns") << std::vector<int>{} << 50 << 660 << std::vector<int>{};
}

void ExListCtrlTest::columnWidthRule()
{
    QFETCH(std::vector<int>, widths);
    QFETCH(int, minWidth);
    QFETCH(int, clientWidth);
    QFETCH(std::vector<int>, expected);

    std::vector<int> result = widths;
    // The function changes the vector in place and returns whether any width changed, so it must
    // run before the result is compared in the next line.
    QCOMPARE(ApplyColumnWidthRule(result, minWidth, clientWidth), expected != widths);
    QCOMPARE(result, expected);
}

void ExListCtrlTest::widthRuleTakesEffectAtTheNextPaint()
{
    auto pList = MakeList(3);
    QVERIFY(ShowAndWait(*pList));
    // Read from the viewport, since a frame or scroll bar can make it narrower than the widget.
    const int nClient = pList->viewport()->width();
    QCOMPARE(pList->GetColumnWidth(3), nClient - 60 - 165 - 340);

    pList->SetColumnWidth(1, 30);
    pList->SetColumnWidth(2, 200);
    // Setting a width does not apply the rule by itself; the paint forced here does. It raises
    // column 1 from 30 to 50 and gives the last column what is then left.
    Grab(*pList);
    QCOMPARE(pList->GetColumnWidth(1), 50);
    QCOMPARE(pList->GetColumnWidth(3), nClient - 60 - 50 - 200);
}

void ExListCtrlTest::paintsRowsHighlightAndPlayingMark()
{
    auto pList = MakeList(10);
    // Opaque red on the left half and half-transparent blue on the right, to tell plain copying
    // from alpha blending.
    QImage mark(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            mark.setPixel(x, y, x < 8 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 128));
    }
    pList->SetPlayingMarkImage(mark);
    pList->SetItemSelected(2, true);
    pList->SetItemDropHilited(6, true);
    // Rows 1 and 7 carry different image numbers but must show the same mark. Both are odd and
    // therefore grey, which lets one loop check them.
    pList->SetItemImage(1, 1);  // playing
    pList->SetItemImage(7, 2);  // paused
    const QString longArtist = "An artist whose name is far too long for its column";
    pList->SetItemText(5, 1, longArtist);
    QVERIFY(ShowAndWait(*pList));
    // Without focus the selected row is still expected in the highlight colour, until
    // SetShowSelectionAlways(false) further down.
    pList->clearFocus();
    QVERIFY(!pList->hasFocus());

    QImage image = Grab(*pList);
    // Odd rows are grey and even ones white. Row 4 is sampled again in its last pixel line, where
    // the grid line runs.
    QCOMPARE(ColourText(RowPixel(image, *pList, 3, 10)), ColourText(kGrey));
    QCOMPARE(ColourText(RowPixel(image, *pList, 4, 10)), ColourText(kWhite));
    QCOMPARE(ColourText(RowPixel(image, *pList, 4, kRowHeight - 1)), ColourText(kGridLine));
    QCOMPARE(ColourText(RowPixel(image, *pList, 2, 10)), ColourText(kHighlight.rgb()));
    QCOMPARE(ColourText(RowPixel(image, *pList, 6, 10)), ColourText(kHighlight.rgb()));
    // Ten rows do not fill the list, and the space under them is plain white without stripes.
    const int nBelowRows = pList->GetItemRect(9).bottom() + 20;
    QCOMPARE(ColourText(image.pixel(300, nBelowRows)), ColourText(kWhite));

    // The mark sits 1 pixel inside column 0's 3-pixel inset, centred on the row's 20 pixels.
    for (int nRow : {1, 7}) {
        // A 16-pixel mark centred in 20 pixels starts (20 - 16) / 2 = 2 pixels below the row's
        // top. Its left edge is at x = 3 + 1 = 4.
        const int nTop = pList->GetItemRect(nRow).top() + 2;
        QCOMPARE(ColourText(image.pixel(4 + 3, nTop + 5)), ColourText(qRgb(255, 0, 0)));
        // Blue with alpha 128 over grey 224: the grey adds 224 * 127 / 255 = 111 to every channel
        // and the blue adds 128, giving (111, 111, 239).
        const QRgb blended = qRgb(0xE0 * 127 / 255, 0xE0 * 127 / 255, 128 + 0xE0 * 127 / 255);
        QVERIFY2(NearlyEqual(image.pixel(4 + 12, nTop + 5), blended), qPrintable(ColourText(image.pixel(16, nTop + 5))));
        // The pixels just left of, right of and above the mark must still be row background, which
        // pins its place and size.
        QCOMPARE(ColourText(image.pixel(3, nTop + 5)), ColourText(kGrey));
        QCOMPARE(ColourText(image.pixel(4 + 16, nTop + 5)), ColourText(kGrey));
        QCOMPARE(ColourText(image.pixel(4, nTop - 1)), ColourText(kGrey));
    }

    // The long text is drawn, but nothing of it in the column's right inset.
    const QRect row5 = pList->GetItemRect(5);
    bool bTextDrawn = false;
    // bottom() is the row's last line, the grid line, so the loop stops before it and every pixel
    // without text is grey. Column 1 covers x 60 to 224 with 6 pixels of inset on each side.
    for (int y = row5.top(); y < row5.bottom(); ++y) {
        for (int x = 60 + 6; x < 60 + 165 - 6; ++x)
            bTextDrawn = bTextDrawn || image.pixel(x, y) != kGrey;
        for (int x = 60 + 165 - 6; x < 60 + 165; ++x)
            QCOMPARE(ColourText(image.pixel(x, y)), ColourText(kGrey));
    }
    QVERIFY(bTextDrawn);
    // Shortens the same text with the list's own font to the 165 - 12 = 153 pixels between the
    // insets. The result must fit and, without its three dots, be a beginning of the original.
    const ShortenedText shown = ShortenTextToWidth(longArtist, 165 - 12, pList->fontMetrics());
    QVERIFY(shown.bShortened);
    QVERIFY(pList->fontMetrics().horizontalAdvance(shown.text) <= 165 - 12);
    QVERIFY(shown.text.endsWith("...") && longArtist.startsWith(shown.text.chopped(3)));

    // Without the show-selection style a selected row of an unfocused list is
    // drawn as any other; a missing mark image leaves the cell plain.
    pList->SetShowSelectionAlways(false);
    pList->SetPlayingMarkImage(QImage());
    image = Grab(*pList);
    QCOMPARE(ColourText(RowPixel(image, *pList, 2, 10)), ColourText(kWhite));
    // The drop highlight does not depend on focus or on the selection style, so row 6 keeps its
    // colour while row 2 turns white.
    QCOMPARE(ColourText(RowPixel(image, *pList, 6, 10)), ColourText(kHighlight.rgb()));
    QCOMPARE(ColourText(image.pixel(7, pList->GetItemRect(1).top() + 7)), ColourText(kGrey));
}

void ExListCtrlTest::insertPositions_data()
{
    QTest::addColumn<int>("topIndex");
    QTest::addColumn<QString>("where");  // "row", "header", "above" or "below"
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("dy");
    // A position n means in front of row n, so 30 is behind the last of the 30 rows. While moving,
    // a point that is not on a visible row gives -1; a release there still gives a position.
    QTest::addColumn<int>("whileMoving");  // -1: the mark stays as it is
    QTest::addColumn<int>("onRelease");

    QTest::newRow("top of row 3") << 0 << "row" << 3 << 0 << 3 << 3;
    // The 21-pixel row divides between dy 10 and 11: up to 10 the position is in front of row 3,
    // from 11 on behind it, which is 4.
    QTest::newRow("upper half of row 3") << 0 << "row" << 3 << 10 << 3 << 3;
    QTest::newRow("lower half of row 3") << 0 << "row" << 3 << 11 << 4 << 4;
    // Top index -1: scrolled to the end, so that the last row is in view.
    QTest::newRow("lower half of last row") << -1 << "row" << 29 << 15 << 30 << 30;
    // Unscrolled, row 29 lies below the visible part of the list. Moving there sets no mark, but
    // releasing there means the end of the list.
    QTest::newRow("last row out of view below the list") << 0 << "row" << 29 << 15 << -1 << 30;
    QTest::newRow("below the last row") << 0 << "below" << 0 << 0 << -1 << 30;
    QTest::newRow("above the list") << 0 << "above" << 0 << 0 << -1 << 0;
    QTest::newRow("over the header") << 0 << "header" << 0 << 0 << -1 << 29;
    QTest::newRow("above a scrolled list") << 12 << "above" << 0 << 0 << -1 << 0;
    QTest::newRow("scrolled, lower half of row 14") << 12 << "row" << 14 << 12 << 15 << 15;
}

void ExListCtrlTest::insertPositions()
{
    QFETCH(int, topIndex);
    QFETCH(QString, where);
    QFETCH(int, row);
    QFETCH(int, dy);
    QFETCH(int, whileMoving);
    QFETCH(int, onRelease);

    auto pList = MakeList(30);
    QVERIFY(ShowAndWait(*pList));
    // Scrolling to the end first makes the next EnsureVisible scroll upwards and stop with the
    // wanted row at the top. From the start of the list, row 12 could already be in view and
    // nothing would move.
    pList->EnsureVisible(29);
    if (topIndex >= 0) {
        pList->EnsureVisible(topIndex);
        QCOMPARE(pList->GetTopIndex(), topIndex);
    }

    const int nHeader = HeaderHeight(*pList);
    // The position is in client coordinates, header included, so it is taken straight from the
    // item rectangles without the correction InRow makes.
    int nY = 0;
    if (where == "row")
        nY = pList->GetItemRect(row).top() + dy;
    else if (where == "header")
        nY = nHeader / 2;
    else if (where == "above")
        nY = -5;
    else
        nY = pList->GetItemRect(29).bottom() + 20;
    QCOMPARE(pList->InsertPositionForMove(nY), whileMoving);
    QCOMPARE(pList->InsertPositionForRelease(nY), onRelease);
}

void ExListCtrlTest::dragsRow5BelowRow7()
{
    auto pList = MakeList(10);
    QImage dragImage(16, 16, QImage::Format_ARGB32);
    dragImage.fill(qRgb(0, 200, 0));
    pList->SetDragImage(dragImage);
    pList->EnableDragReorder(true);
    QVERIFY(ShowAndWait(*pList));
    // Watches the signal from before the first press, so that a move requested too early would be
    // counted.
    QSignalSpy moves(pList.get(), &CExListCtrl::RowsMoveRequested);
    QWidget* pViewport = pList->viewport();

    // A press and a move shorter than the drag distance do not start a drag.
    const QPoint press = InRow(*pList, 5, 5);
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(pViewport, press + QPoint(1, 0));
    QVERIFY(!pList->IsDragging());
    // The press alone already selects row 5; the drag then carries the selection.
    QVERIFY(pList->IsItemSelected(5));

    const QPoint started = press + QPoint(QApplication::startDragDistance() + 4, 0);
    QTest::mouseMove(pViewport, started);
    QVERIFY(pList->IsDragging());
    // The cursor is still 5 pixels below the top of row 5, in its upper half, so the mark stands
    // in front of that row.
    QCOMPARE(pList->GetInsertMark(), 5);
    QImage image = Grab(*pList);
    // The insert mark is two black lines at the top of the row. From the third line on, the
    // highlight of the selected row shows again.
    QCOMPARE(ColourText(RowPixel(image, *pList, 5, 0)), ColourText(kBlack));
    QCOMPARE(ColourText(RowPixel(image, *pList, 5, 1)), ColourText(kBlack));
    QCOMPARE(ColourText(RowPixel(image, *pList, 5, 2)), ColourText(kHighlight.rgb()));
    // The drag image hangs 16 pixels below the cursor.
    const QPoint imageCorner(started.x(), started.y() + HeaderHeight(*pList) + 16);
    QCOMPARE(ColourText(image.pixel(imageCorner + QPoint(3, 3))), ColourText(qRgb(0, 200, 0)));

    const QPoint lowerHalfOfRow7 = InRow(*pList, 7, 15);
    QTest::mouseMove(pViewport, lowerHalfOfRow7);
    // A dy of 15 is in the lower half of row 7, so the mark moves to row 8.
    QCOMPARE(pList->GetInsertMark(), 8);
    image = Grab(*pList);
    QCOMPARE(ColourText(RowPixel(image, *pList, 8, 0)), ColourText(kBlack));
    QCOMPARE(ColourText(RowPixel(image, *pList, 8, 1)), ColourText(kBlack));
    // Row 5 has its highlight back in the first line, so the old mark was painted over when the
    // new one appeared.
    QCOMPARE(ColourText(RowPixel(image, *pList, 5, 0)), ColourText(kHighlight.rgb()));
    QCOMPARE(moves.count(), 0);

    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, lowerHalfOfRow7);
    QCOMPARE(moves.count(), 0);  // delivered later, as a posted message
    QTRY_COMPARE(moves.count(), 1);
    // The signal carries the insert position as it was before the move, 8 for behind row 7, and
    // not a row number corrected for the row that is taken out.
    QCOMPARE(moves.at(0).at(0).toInt(), 8);
    QVERIFY(!pList->IsDragging());
    QCOMPARE(pList->GetInsertMark(), -1);
    // Mark and drag image must both be gone. The sampled image corner was at viewport y 110 + 16 +
    // 3 = 129, which is in row 6, an even and therefore white row.
    image = Grab(*pList);
    QCOMPARE(ColourText(RowPixel(image, *pList, 8, 0)), ColourText(kWhite));
    QCOMPARE(ColourText(image.pixel(imageCorner + QPoint(3, 3))), ColourText(kWhite));
    QVERIFY(pList->IsItemSelected(5));  // the owner moves the selected rows
}

void ExListCtrlTest::endedDragWithoutMoveSendsNothing_data()
{
    // Names the way the drag is ended; the test turns each text into an action, and its last
    // branch stands for emptying the list.
    QTest::addColumn<QString>("how");
    QTest::newRow("escape key") << "escape";
    QTest::newRow("button released elsewhere") << "move without button";
    QTest::newRow("reordering switched off") << "switch off";
    QTest::newRow("list emptied before the release") << "empty";
}

void ExListCtrlTest::endedDragWithoutMoveSendsNothing()
{
    QFETCH(QString, how);

    auto pList = MakeList(10);
    pList->EnableDragReorder(true);
    QVERIFY(ShowAndWait(*pList));
    QSignalSpy moves(pList.get(), &CExListCtrl::RowsMoveRequested);
    QWidget* pViewport = pList->viewport();

    StartDragOnRow5(*pList);
    const QPoint lowerHalfOfRow7 = InRow(*pList, 7, 15);
    QTest::mouseMove(pViewport, lowerHalfOfRow7);
    // Makes sure the drag has a valid target first. Otherwise the absence of a signal at the end
    // would prove nothing.
    QCOMPARE(pList->GetInsertMark(), 8);

    if (how == "escape") {
        QTest::keyClick(pList.get(), Qt::Key_Escape);
    } else if (how == "move without button") {
        // Built by hand to have no button pressed. This is what a list sees when the button was
        // let go outside it, and it must take it as the end of the drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(lowerHalfOfRow7), pViewport->mapToGlobal(QPointF(lowerHalfOfRow7)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pViewport, &move);
    } else if (how == "switch off") {
        pList->EnableDragReorder(false);
    } else {
        pList->DeleteAllItems();
    }
    // An emptied list has no row 8 to look at, so that case is checked only after the release.
    if (how != "empty") {
        QVERIFY(!pList->IsDragging());
        QCOMPARE(pList->GetInsertMark(), -1);
        const QImage image = Grab(*pList);
        QCOMPARE(ColourText(RowPixel(image, *pList, 8, 0)), ColourText(kWhite));
    }

    // The release arrives after the drag has already ended or lost its rows. Handling the events
    // then gives a wrongly posted request the chance to show up before the count is checked.
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, lowerHalfOfRow7);
    QApplication::processEvents();
    QCOMPARE(moves.count(), 0);
    QVERIFY(!pList->IsDragging());
    QCOMPARE(pList->GetInsertMark(), -1);
    // A timer left running would go on scrolling the list without a drag.
    QVERIFY(!pList->IsAutoScrollRunning());
}

void ExListCtrlTest::autoScrollsWhileResting()
{
    auto pList = MakeList(30, QSize(676, 100));
    pList->EnableDragReorder(true);
    QVERIFY(ShowAndWait(*pList));
    // The header's height is known only once the list is shown, so the final size comes here. It
    // leaves room for exactly ten whole rows, which makes rows 0 and 9 the visible edges.
    pList->resize(676, HeaderHeight(*pList) + 10 * kRowHeight);
    QTRY_COMPARE(pList->GetCountPerPage(), 10);
    QWidget* pViewport = pList->viewport();

    StartDragOnRow5(*pList);
    QTest::mouseMove(pViewport, InRow(*pList, 0, 5));
    QVERIFY(!pList->IsAutoScrollRunning());  // first visible row, but the top of the list

    // Row 9 is the last visible one and there are more below, so the timer starts.
    QTest::mouseMove(pViewport, InRow(*pList, 9, 5));
    QVERIFY(pList->IsAutoScrollRunning());
    // With 30 rows and ten in view the last possible top row is 20. The mouse does not move during
    // the wait, so the timer alone does the scrolling.
    QTRY_COMPARE(pList->GetTopIndex(), 20);   // resting on the last visible row scrolls to the end
    QVERIFY(pList->IsAutoScrollRunning());    // and keeps the timer running there

    // Jumping to the first visible row turns the scrolling round.
    QTest::mouseMove(pViewport, InRow(*pList, 20, 5));
    // Row 20 is now the first visible row. Since the timer still runs, resting there scrolls back
    // until row 0 is on top.
    QTRY_COMPARE(pList->GetTopIndex(), 0);

    // Away from both edges the scrolling has to stop at once, while the drag itself goes on until
    // the release.
    QTest::mouseMove(pViewport, InRow(*pList, 4, 5));
    QVERIFY(!pList->IsAutoScrollRunning());
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, InRow(*pList, 4, 5));
}

void ExListCtrlTest::dropsOnlyLocalFiles_data()
{
    QTest::addColumn<bool>("dropEnabled");
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<Qt::DropActions>("allowed");
    QTest::addColumn<QStringList>("expected");  // empty: refused

    const QUrl a = QUrl::fromLocalFile("/music/a.dsf");
    const QUrl b = QUrl::fromLocalFile("/music/Track 2.flac");
    const QUrl web("https://example.org/c.flac");
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
    QTest::newRow("local files") << true << QList{a, b} << both << QStringList{"/music/a.dsf", "/music/Track 2.flac"};
    QTest::newRow("web address refused") << true << QList{web} << both << QStringList{};
    // The web address is left out and the local file is still taken, so one unusable address does
    // not refuse the whole drop.
    QTest::newRow("local files of a mixed drop") << true << QList{web, b} << both << QStringList{"/music/Track 2.flac"};
    QTest::newRow("no addresses refused") << true << QList<QUrl>{} << both << QStringList{};
    QTest::newRow("dropping switched off") << false << QList{a} << both << QStringList{};
    // The list copies paths: a source that allows only a move is refused,
    // not told its files were moved.
    QTest::newRow("move only refused") << true << QList{a} << Qt::DropActions(Qt::MoveAction) << QStringList{};
}

void ExListCtrlTest::dropsOnlyLocalFiles()
{
    QFETCH(bool, dropEnabled);
    QFETCH(QList<QUrl>, urls);
    QFETCH(Qt::DropActions, allowed);
    QFETCH(QStringList, expected);

    auto pList = MakeList(10);
    // Switched on first, so that the false row tests switching off and not merely the initial
    // state.
    pList->EnableFileDrop(true);
    pList->EnableFileDrop(dropEnabled);
    QVERIFY(ShowAndWait(*pList));
    QSignalSpy drops(pList.get(), &CExListCtrl::FilesDropped);
    QWidget* pViewport = pList->viewport();

    QMimeData data;
    if (urls.isEmpty())
        data.setText("just text");
    else
        data.setUrls(urls);
    const QPoint point(40, 70);
    // A drop follows an entering drag, as in real use. Both events go to the viewport, and each
    // must be accepted or refused on its own.
    QDragEnterEvent enter(point, allowed, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pViewport, &enter);
    QCOMPARE(enter.isAccepted(), !expected.isEmpty());
    QDropEvent drop(QPointF(point), allowed, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pViewport, &drop);
    QCOMPARE(drop.isAccepted(), !expected.isEmpty());

    // Gives a signal posted for a refused drop the chance to arrive before the count is checked.
    QApplication::processEvents();
    if (expected.isEmpty()) {
        QCOMPARE(drops.count(), 0);
        return;
    }
    // Copy is reported even where the source would also allow a move, so the source has no reason
    // to remove its files.
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    QTRY_COMPARE(drops.count(), 1);
    QCOMPARE(drops.at(0).at(0).toStringList(), expected);
    const QPoint clientPoint = drops.at(0).at(1).toPoint();
    // The event's point counts from the viewport and the reported one from the client area, so the
    // header's height is added. HitTest expects the latter and finds row 70 / 21 = 3.
    QCOMPARE(clientPoint, point + QPoint(0, HeaderHeight(*pList)));
    QCOMPARE(pList->HitTest(clientPoint), 70 / kRowHeight);
}

void ExListCtrlTest::eachDropCarriesItsOwnPoint()
{
    auto pList = MakeList(10);
    pList->EnableFileDrop(true);
    QVERIFY(ShowAndWait(*pList));

    // Received as the owner does: queued, after both drops have happened.
    std::vector<std::pair<QStringList, QPoint>> received;
    // Declared after the vector, the receiver is destroyed first, which ends the connection before
    // the vector it writes to is gone.
    QObject receiver;
    connect(pList.get(), &CExListCtrl::FilesDropped, &receiver,
            [&received](const QStringList& paths, const QPoint& point) { received.emplace_back(paths, point); },
            Qt::QueuedConnection);

    // Different paths and different points, so that a point stored once and overwritten by the
    // second drop would show in the first result.
    const std::vector<std::pair<QString, QPoint>> dropped{{"/music/first.wav", {30, 10}}, {"/music/second.wav", {50, 150}}};
    for (const auto& [path, point] : dropped) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pList->viewport(), &enter);
        QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pList->viewport(), &drop);
        QVERIFY(drop.isAccepted());
    }
    // Both drops are over and nothing has been delivered yet. Each delivery must then bring its
    // own paths and point, in the order of the drops.
    QVERIFY(received.empty());
    QTRY_COMPARE(received.size(), size_t(2));
    for (size_t i = 0; i < dropped.size(); ++i) {
        QCOMPARE(received[i].first, QStringList{dropped[i].first});
        QCOMPARE(received[i].second, dropped[i].second + QPoint(0, HeaderHeight(*pList)));
    }
}

void ExListCtrlTest::selectsByMouseAndReportsClicks()
{
    auto pList = MakeList(10);
    QVERIFY(ShowAndWait(*pList));
    QSignalSpy doubleClicks(pList.get(), &CExListCtrl::ItemDoubleClicked);
    QSignalSpy rightClicks(pList.get(), &CExListCtrl::RightClicked);
    QSignalSpy keys(pList.get(), &CExListCtrl::KeyPressed);
    QWidget* pViewport = pList->viewport();
    using Rows = std::vector<int>;

    QTest::mouseClick(pViewport, Qt::LeftButton, Qt::NoModifier, InRow(*pList, 2, 5));
    QCOMPARE(pList->GetSelectedRows(), Rows({2}));
    QTest::mouseClick(pViewport, Qt::LeftButton, Qt::ControlModifier, InRow(*pList, 4, 5));
    QCOMPARE(pList->GetSelectedRows(), Rows({2, 4}));
    // Shift selects from the last clicked row, 4, to row 6 and drops row 2, which was selected
    // before.
    QTest::mouseClick(pViewport, Qt::LeftButton, Qt::ShiftModifier, InRow(*pList, 6, 5));
    QCOMPARE(pList->GetSelectedRows(), Rows({4, 5, 6}));
    // A press on a selected row keeps the selection for a drag; the click selects it alone.
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, InRow(*pList, 5, 5));
    QCOMPARE(pList->GetSelectedRows(), Rows({4, 5, 6}));
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, InRow(*pList, 5, 5));
    QCOMPARE(pList->GetSelectedRows(), Rows({5}));
    QCOMPARE(pList->GetFocusedItem(), 5);

    QTest::mouseDClick(pViewport, Qt::LeftButton, Qt::NoModifier, InRow(*pList, 3, 5));
    // Five pixels above the viewport's lower edge lies under the ten rows. A double click there is
    // still reported, with -1 for no row.
    QTest::mouseDClick(pViewport, Qt::LeftButton, Qt::NoModifier, QPoint(100, pViewport->height() - 5));
    QCOMPARE(doubleClicks.count(), 2);
    QCOMPARE(doubleClicks.at(0).at(0).toInt(), 3);
    QCOMPARE(doubleClicks.at(1).at(0).toInt(), -1);

    QTest::mouseClick(pViewport, Qt::RightButton, Qt::NoModifier, InRow(*pList, 8, 5));
    // The right click selects the row under it before it is reported, so a menu opened by the
    // owner acts on row 8. The reported point is in client coordinates and fits HitTest directly.
    QCOMPARE(pList->GetSelectedRows(), Rows({8}));
    QCOMPARE(rightClicks.count(), 1);
    QCOMPARE(pList->HitTest(rightClicks.at(0).at(0).toPoint()), 8);

    // Shift and Down extend the selection from row 8 to the next one, which is the last row.
    QTest::keyClick(pList.get(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(pList->GetSelectedRows(), Rows({8, 9}));
    QTest::keyClick(pList.get(), Qt::Key_Delete);
    QVERIFY(!keys.isEmpty());
    // Only the last report is compared, since the Down key before it may have been reported as
    // well.
    QCOMPARE(keys.last().at(0).toInt(), int(Qt::Key_Delete));
}

QTEST_MAIN(ExListCtrlTest)
#include "ExListCtrlTest.moc"
