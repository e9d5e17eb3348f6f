#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include "ui/skin/SkinImages.h"
#include "ui/skin/SkinResources.h"

namespace {

QString ResourcePath(std::string_view name)
{
    return QStringLiteral(":/skin/") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
           QStringLiteral(".png");
}

QImage Load(const char* path)
{
    return QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_ARGB32);
}

bool IsLit(QRgb pixel)
{
    return qGreen(pixel) > 150;
}

int LitPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += IsLit(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// Runs the generator into the folder; true when it ended with 0.
bool RunGenerator(const QString& folder)
{
    QProcess generator;
    generator.start(QStringLiteral(ZV_SKIN_GEN_PATH), {folder});
    if (!generator.waitForFinished(120000)) {
        return false;
    }
    if (generator.exitStatus() != QProcess::NormalExit || generator.exitCode() != 0) {
        qWarning("%s", generator.readAllStandardError().constData());
        return false;
    }
    return true;
}

}  // namespace

class SkinImagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { skin::InitSkinResources(); }

    void everyImageLoadsWithItsSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("opaque");
        for (const skin::SkinImageInfo& info : skin::kSkinImages) {
            QTest::newRow(std::string(info.name).c_str())
                << ResourcePath(info.name) << QSize(info.width, info.height) << info.opaque;
        }
    }

    void everyImageLoadsWithItsSize()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(bool, opaque);
        const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), size);
        int translucent = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                translucent += qAlpha(image.pixel(x, y)) != 255 ? 1 : 0;
            }
        }
        if (opaque) {
            QCOMPARE(translucent, 0);
        } else {
            // Overlays and icons leave part of their square clear.
            QVERIFY(translucent > 0);
        }
    }

    void pathConstantsNameCatalogueImages()
    {
        const char* const paths[] = {
            skin::kBackground, skin::kButton,     skin::kButtonPressed, skin::kLedOff,       skin::kLedOn,
            skin::kSeekThumb,  skin::kSeekThumbPressed, skin::kListIcon, skin::kDrag,     skin::kDrag32,
            skin::kPlaying,    skin::kLcdFormatOff, skin::kLcdFormatOn, skin::kLcdRates,   skin::kLcdBits,
            skin::kLcdDigits,  skin::kAppIcon,    skin::kAppIcon256,
        };
        QCOMPARE(std::size(paths), skin::kSkinImages.size());
        QSet<QString> catalogue;
        for (const skin::SkinImageInfo& info : skin::kSkinImages) {
            catalogue.insert(ResourcePath(info.name));
        }
        QSet<QString> named;
        for (const char* path : paths) {
            named.insert(QString::fromLatin1(path));
        }
        QCOMPARE(named, catalogue);
    }

    // Two runs give the same bytes, the same files as the catalogue, and
    // the bytes that the build embedded.
    void generatorOutputIsByteIdentical()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        QVERIFY(first.isValid() && second.isValid());
        QVERIFY(RunGenerator(first.path()));
        QVERIFY(RunGenerator(second.path()));

        QStringList expected;
        for (const skin::SkinImageInfo& info : skin::kSkinImages) {
            expected << QString::fromUtf8(info.name.data(), static_cast<qsizetype>(info.name.size())) + ".png";
        }
        expected.sort();
        const QStringList written = QDir(first.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(written, expected);
        QCOMPARE(QDir(second.path()).entryList(QDir::Files, QDir::Name), expected);

        for (const QString& name : expected) {
            QFile a(QDir(first.path()).filePath(name));
            QFile b(QDir(second.path()).filePath(name));
            QFile embedded(QStringLiteral(":/skin/") + name);
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && embedded.open(QIODevice::ReadOnly));
            const QByteArray bytes = a.readAll();
            QVERIFY2(bytes == b.readAll(), qPrintable(name));
            QVERIFY2(bytes == embedded.readAll(), qPrintable(name));
        }
    }

    // The display copies one 20-pixel cell per glyph, so no glyph may reach
    // into its neighbour's cell; every cell shows something.
    void digitGlyphsStayInsideTheirCells()
    {
        const QImage digits = Load(skin::kLcdDigits);
        constexpr int kCell = 20;
        QCOMPARE(digits.width(), kCell * 11);
        const QRgb glass = digits.pixel(0, 0);
        for (int glyph = 0; glyph <= 10; ++glyph) {
            const int left = glyph * kCell;
            for (int y = 0; y < digits.height(); ++y) {
                QCOMPARE(digits.pixel(left, y), glass);
                QCOMPARE(digits.pixel(left + kCell - 1, y), glass);
            }
            QVERIFY2(LitPixels(digits, QRect(left, 0, kCell, digits.height())) > 0, qPrintable(QString::number(glyph)));
        }
        // An 8 lights all seven segments, a 1 only two.
        QVERIFY(LitPixels(digits, QRect(8 * kCell, 0, kCell, 32)) > 2 * LitPixels(digits, QRect(kCell, 0, kCell, 32)));
        // The separator's dots sit in the middle of its cell.
        QCOMPARE(LitPixels(digits, QRect(10 * kCell, 0, 6, 32)), 0);
        QCOMPARE(LitPixels(digits, QRect(10 * kCell + 14, 0, 6, 32)), 0);
    }

    // One name of the lit strip is copied over the unlit one, cell by cell.
    void litFormatNamesDifferFromUnlitInEveryCell_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::newRow("WAVE") << 0 << 36;
        QTest::newRow("FLAC") << 36 << 35;
        QTest::newRow("MP3") << 71 << 31;
        QTest::newRow("DSF") << 102 << 28;
        QTest::newRow("DFF") << 130 << 25;
    }

    void litFormatNamesDifferFromUnlitInEveryCell()
    {
        QFETCH(int, left);
        QFETCH(int, width);
        const QImage off = Load(skin::kLcdFormatOff);
        const QImage on = Load(skin::kLcdFormatOn);
        const QRect cell(left, 0, width, 15);
        QCOMPARE(LitPixels(off, cell), 0);
        QVERIFY(LitPixels(on, cell) > 20);
        // The name stays inside its cell: the cell's outer columns carry no
        // lit text pixels.
        QCOMPARE(LitPixels(on, QRect(left, 0, 1, 15)), 0);
        QCOMPARE(LitPixels(on, QRect(left + width - 1, 0, 1, 15)), 0);
    }

    // Label i of a strip is the rectangle (x, y0 + 21 i) of the given size;
    // everything outside the labels is plain glass.
    void labelsLieInTheirRectangles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("count");
        QTest::addColumn<QRect>("first");
        QTest::newRow("rates") << QString::fromLatin1(skin::kLcdRates) << 11 << QRect(9, 9, 58, 11);
        QTest::newRow("bits") << QString::fromLatin1(skin::kLcdBits) << 4 << QRect(10, 11, 32, 11);
    }

    void labelsLieInTheirRectangles()
    {
        QFETCH(QString, path);
        QFETCH(int, count);
        QFETCH(QRect, first);
        const QImage strip = QImage(path).convertToFormat(QImage::Format_ARGB32);
        const QRgb glass = strip.pixel(0, 0);
        QVector<QRect> labels;
        for (int i = 0; i < count; ++i) {
            labels << first.translated(0, 21 * i);
            QVERIFY2(LitPixels(strip, labels.back()) > 10, qPrintable(QString::number(i)));
        }
        for (int y = 0; y < strip.height(); ++y) {
            for (int x = 0; x < strip.width(); ++x) {
                const bool inLabel =
                    std::any_of(labels.begin(), labels.end(), [&](const QRect& r) { return r.contains(x, y); });
                if (!inLabel && strip.pixel(x, y) != glass) {
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) outside the labels").arg(x).arg(y)));
                }
            }
        }
    }

    // The display copies its strips straight onto the skin: their glass is
    // the skin's glass where they land (display at (211, 52)).
    void stripsMatchTheSkinGlassWhereTheyLand()
    {
        const QImage background = Load(skin::kBackground);
        const QRgb glass = Load(skin::kLcdFormatOff).pixel(0, 0);
        for (const char* path : {skin::kLcdFormatOn, skin::kLcdRates, skin::kLcdBits, skin::kLcdDigits}) {
            QCOMPARE(Load(path).pixel(0, 0), glass);
        }
        const QPoint display(211, 52);
        const QRect places[] = {
            QRect(10, 5, 155, 15),  // formats
            QRect(13, 31, 58, 11),  // rate label
            QRect(13, 45, 32, 11),  // bit-depth label
        };
        for (const QRect& place : places) {
            const QRect onSkin = place.translated(display);
            for (const QPoint& corner : {onSkin.topLeft(), onSkin.topRight(), onSkin.bottomLeft(), onSkin.bottomRight()}) {
                QCOMPARE(background.pixel(corner), glass);
            }
        }
        // A blank time cell shows the skin: the glass with the ghost of an 8.
        const QRect firstCell = QRect(98, 27, 20, 32).translated(display);
        QCOMPARE(background.pixel(firstCell.topLeft()), glass);
        QCOMPARE(LitPixels(background, firstCell), 0);
    }

    // Fixtures of the skin that the controls rely on: the glyph under each
    // button's face shows through the released overlay; the seek groove is
    // darker than the panel along the thumb's path.
    void skinFixturesSitUnderTheirControls()
    {
        const QImage background = Load(skin::kBackground);
        const QImage overlay = Load(skin::kButton);
        QVERIFY(qAlpha(overlay.pixel(11, 10)) < 48);
        const QPoint buttons[] = {{530, 118}, {579, 118}, {628, 118}, {579, 61}, {628, 61}};
        for (const QPoint& button : buttons) {
            int bright = 0;
            for (int y = 5; y < 16; ++y) {
                for (int x = 5; x < 17; ++x) {
                    bright += qGray(background.pixel(button + QPoint(x, y))) > 180 ? 1 : 0;
                }
            }
            QVERIFY2(bright > 20, qPrintable(QStringLiteral("glyph at %1,%2").arg(button.x()).arg(button.y())));
        }
        // Hit area (33, 13)-(309, 22) of the seek bar at (179, 124).
        for (int x : {212, 350, 488}) {
            QVERIFY(qGray(background.pixel(x, 124 + 17)) + 15 < qGray(background.pixel(x, 124 + 4)));
        }
    }
};

QTEST_GUILESS_MAIN(SkinImagesTest)
#include "SkinImagesTest.moc"
