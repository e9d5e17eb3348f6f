#include <QtTest/QtTest>

#include "tests/ui/skin/ReviewForm.h"

// Renders the form with every control on the generated skin and saves it
// for people to look at; the checks only make sure something real rendered.
class ReviewWindowTest : public QObject {
    Q_OBJECT

private slots:
    void rendersTheFormForReview()
    {
        ReviewForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.size(), QSize(709, 567));
        QVERIFY(shot.save(QStringLiteral(ZV_REVIEW_OUTPUT)));
        // The display's glass, beside its labels, differs from the panel.
        QVERIFY(shot.pixel(211 + 200, 52 + 10) != shot.pixel(100, 150));
        QCOMPARE(shot.pixel(211 + 200, 52 + 10), form.Skin().pixel(211 + 200, 52 + 10));
    }
};

QTEST_MAIN(ReviewWindowTest)
#include "ReviewWindowTest.moc"
