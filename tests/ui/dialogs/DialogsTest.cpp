/*
 * Builds each dialog of the player on its own, works it as a listener would and compares what its
 * controls and settings then hold. Controls are found by caption, type or object name. Drives,
 * endpoints, drivers and the renderer come from fakes, so the expected lists do not depend on the
 * machine. The fakes that register something for the process are scope objects: a test creates
 * them before the showing that reads them, and their destructors take them away again. Dialogs are
 * either shown without a loop and clicked directly, or run with exec and clicked from a timer.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/output/AsioWrapper.h"
#include "core/plugin/PluginRegistry.h"
#include "core/settings/AppVersionInfo.h"
#include "core/source/TrackInfo.h"
#include "tests/support/CaptureDriver.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/dialogs/DialogUnits.h"
#include "ui/dialogs/DlgAboutbox.h"
#include "ui/dialogs/DlgConfig.h"
#include "ui/dialogs/DlgErrorNotify.h"
#include "ui/dialogs/DlgOpenCD.h"
#include "ui/dialogs/DlgProperty.h"

namespace {

// Searches the whole child tree and gives the first button whose text is exactly the given one,
// letter case included, or null. Several tests use the result without a check, so a changed
// caption there ends in a null dereference, not a failed comparison.
QPushButton* FindButton(QWidget& dialog, const QString& text)
{
    for (QPushButton* pButton : dialog.findChildren<QPushButton*>())
        if (pButton->text() == text)
            return pButton;
    return nullptr;
}

// Does the same search for another widget class that has text(), such as QLabel or QRadioButton. A
// label matches on its complete text, so "Zarn Vantor" does not find a label that merely contains
// it.
template <typename T>
T* FindByText(QWidget& dialog, const QString& text)
{
    for (T* pWidget : dialog.findChildren<T*>())
        if (pWidget->text() == text)
            return pWidget;
    return nullptr;
}

// Shows the dialog (without a modal loop) and waits until it is on screen.
bool ShowAndWait(QDialog& dialog)
{
    dialog.show();
    // Gives false when the window is not exposed within Qt's default timeout, so callers wrap the
    // call in QVERIFY.
    return QTest::qWaitForWindowExposed(&dialog);
}

// Saves the dialog as the listener sees it, as tests/dialog-<name>.png.
bool SaveShot(QDialog& dialog, const char* name)
{
    // A dialog already on screen is grabbed as it is. A hidden one is shown first and stays
    // visible afterwards, which some tests count on when they go on clicking.
    if (!dialog.isVisible() && !ShowAndWait(dialog))
        return false;
    // The directory macro must expand to a string literal, since the compiler joins it with the
    // text after it; %1 then takes the name, so "about" gives dialog-about.png.
    const QString path = QStringLiteral(ZV_DIALOG_SHOT_DIR "/dialog-%1.png").arg(QLatin1String(name));
    return dialog.grab().save(path);
}

// Clicks the button from inside the dialog's modal loop and returns what
// exec gave; a dialog the click did not end is ended with -1.
int ExecClicking(QDialog& dialog, const std::function<void()>& click)
{
    // A zero timer fires once an event loop runs, which here is the one exec starts below. The
    // function is captured by copy, and the dialog as context object drops the call if the dialog
    // is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog, click] {
        click();
        // Without this an ignored click would leave exec waiting forever. The -1 differs from both
        // Rejected (0) and Accepted (1), so the caller's comparison fails instead.
        if (dialog.isVisible())
            dialog.done(-1);
    });
    return dialog.exec();
}

// What is wrong with a dialog's layout: a visible control outside the
// client area, two controls on top of each other (radio buttons and check
// boxes may lie on their group box), or a text that does not fit its control.
QString LayoutFaults(QDialog& dialog)
{
    // Faults are gathered rather than returned at the first one, so a failing test prints the
    // complete list, one to a line.
    QStringList faults;
    std::vector<QWidget*> controls;
    // Just direct children are taken: the inner parts of a combo box or list have coordinates of
    // their own parent. isVisibleTo leaves out controls hidden on purpose, such as the gapless
    // group of the Configure dialog.
    for (QWidget* pChild : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (pChild->isVisibleTo(&dialog))
            controls.push_back(pChild);

    // Names a control by class and caption; one that is neither button nor label, such as a list,
    // gets empty quotes.
    const auto describe = [](const QWidget* pWidget) {
        const auto* pButton = qobject_cast<const QAbstractButton*>(pWidget);
        const auto* pLabel = qobject_cast<const QLabel*>(pWidget);
        const QString text = pButton ? pButton->text() : pLabel ? pLabel->text() : QString();
        return QStringLiteral("%1 \"%2\"").arg(QLatin1String(pWidget->metaObject()->className()), text);
    };
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget* pControl = controls[i];
        const QRect rect = pControl->geometry();
        if (!dialog.rect().contains(rect))
            faults << describe(pControl) + QStringLiteral(" lies outside the client area");
        const bool isGroup = qobject_cast<QGroupBox*>(pControl) != nullptr;
        // Starting at i + 1 looks at each pair once and never compares a control with itself.
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const bool otherIsGroup = qobject_cast<QGroupBox*>(controls[j]) != nullptr;
            // Group boxes are compared with group boxes and other controls with each other; a
            // mixed pair is passed over, as a group box encloses its buttons. Rectangles that
            // merely touch share no pixel and do not count as intersecting.
            if (isGroup == otherIsGroup && rect.intersects(controls[j]->geometry()))
                faults << describe(pControl) + QStringLiteral(" overlaps ") + describe(controls[j]);
        }

        const QFontMetrics metrics = pControl->fontMetrics();
        // Stays 0 for kinds without a rule below, such as lists, combo boxes and labels that show
        // a picture, so the width test cannot fail for them.
        int nNeeded = 0;
        if (const auto* pLabel = qobject_cast<QLabel*>(pControl); pLabel && pLabel->pixmap().isNull())
            nNeeded = metrics.horizontalAdvance(pLabel->text());
        else if (qobject_cast<QRadioButton*>(pControl) || qobject_cast<QCheckBox*>(pControl))
            nNeeded = pControl->sizeHint().width();
        else if (const auto* pButton = qobject_cast<QPushButton*>(pControl))
            nNeeded = metrics.horizontalAdvance(pButton->text()) + 8;
        else if (const auto* pGroup = qobject_cast<QGroupBox*>(pControl))
            nNeeded = metrics.horizontalAdvance(pGroup->title()) + 16;
        if (nNeeded > rect.width())
            faults << describe(pControl) + QStringLiteral(" needs %1 pixels, has %2").arg(nNeeded).arg(rect.width());
        // Group boxes are exempt from the height rule; for the others the limit is the height of
        // one line in the control's own font.
        if (!qobject_cast<QGroupBox*>(pControl) && rect.height() < metrics.height())
            faults << describe(pControl) + QStringLiteral(" is lower than a line of text");
    }
    // An empty result means that no fault was found.
    return faults.join(QLatin1Char('\n'));
}

// The host kit of the Configure tests: no driver list file, and capture
// drivers of the given names besides whatever ALSA devices the machine has.
class DriverKit {
public:
    // The initializers depend on each other: the file is written into the directory, and the
    // environment variable then takes that file's path. They run in the order the members are
    // declared, not in the order written here.
    explicit DriverKit(const std::vector<std::string>& names)
        : m_listFile(m_dir.Write("drivers.ini", {}))
        , m_env("ASIO_DRIVER_LIST", m_listFile.string())
        , m_drivers(Entries(names))
    {
    }

private:
    // Static because the constructor calls it while the object is still being built. Each name
    // gets a capture driver of its own.
    static std::vector<platform::asio::AsioDriverEntry> Entries(const std::vector<std::string>& names)
    {
        std::vector<platform::asio::AsioDriverEntry> entries;
        for (const std::string& name : names)
            entries.push_back(
                testsupport::CaptureDriver::MakeEntry(name, std::make_shared<testsupport::CaptureDriver>()));
        return entries;
    }

    // Keep this order. Members are built from top to bottom and destroyed in reverse, so the extra
    // drivers go first, then the environment variable, and the directory with the file last.
    testsupport::TempDir m_dir;
    std::filesystem::path m_listFile;
    testsupport::ScopedEnv m_env;
    testsupport::ExtraDriversScope m_drivers;
};

// Makes the callback that stands in for the renderer's endpoint list. The names are captured by
// value, because callers pass a temporary list that is gone by the time the dialog asks.
CDlgConfig::RendererNamesFn Endpoints(const QStringList& names)
{
    return [names] {
        std::vector<std::u16string> result;
        for (const QString& name : names)
            result.push_back(name.toStdU16String());
        return result;
    };
}

// Returns the captions in list order, so one QCOMPARE checks contents, order and count together.
QStringList ComboItems(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

// Settings a caller would hand to the Configure dialog.
CAppConfigData SampleConfig()
{
    // Decode mode 1 is "DSD Native" and RAM mode 0 is "Normal" in the dialog. Position and file
    // are filled in so that a comparison shows if the dialog disturbs settings it has no controls
    // for.
    CAppConfigData config;
    config.m_X.value = 120;
    config.m_Y.value = 80;
    config.m_File.value = u"/home/listener/Music/evening.m3u8";
    // This is also a driver name that the tests give to DriverKit, so the sample configuration has
    // a device that can be selected.
    config.m_Device.value = u"Zarn USB DAC";
    config.m_DecodeMode.value = 1;
    config.m_RamMode.value = 0;
    config.m_Mp3Gapless.value = false;
    return config;
}

// Compares the seven fields that SampleConfig fills. A setting added to the dialog has to be added
// in both places, or a change to it goes unnoticed here.
bool SameSettings(const CAppConfigData& a, const CAppConfigData& b)
{
    return a.m_X.value == b.m_X.value && a.m_Y.value == b.m_Y.value && a.m_File.value == b.m_File.value &&
           a.m_Device.value == b.m_Device.value && a.m_DecodeMode.value == b.m_DecodeMode.value &&
           a.m_RamMode.value == b.m_RamMode.value && a.m_Mp3Gapless.value == b.m_Mp3Gapless.value;
}

// The plug-ins of the build, loaded for the life of the object.
class LoadedPlugins {
public:
    // Fills the process-wide g_Plugins, so an object of this class must exist before the dialog
    // that lists the plug-ins is made.
    LoadedPlugins() { LoadPlugins(std::filesystem::path(ZV_PLUGIN_DIR)); }
    ~LoadedPlugins() { UnloadPlugins(); }
    // A copy would unload the plug-ins a second time when it is destroyed.
    LoadedPlugins(const LoadedPlugins&) = delete;
    LoadedPlugins& operator=(const LoadedPlugins&) = delete;
};

// The renderer of the output tests installed as the process's one.
class FakeRendererScope {
public:
    // Loads the library, resolves its functions into a wrapper and hands that wrapper to the
    // process. A load that fails does not stop the constructor; the test asks Loaded() instead.
    FakeRendererScope()
    {
        auto wrapper = std::make_unique<CAsioWrapperImpl>();
        wrapper->hModule = platform::SharedLibrary::Load(ZV_FAKE_RENDERER);
        LoadRendererExports(*wrapper);
        // Has to be read before the move below, which leaves wrapper null.
        m_bLoaded = wrapper->hModule != nullptr;
        SetAsioWrapper(std::move(wrapper));
    }
    // Takes the wrapper out again, so tests that run later see no renderer. Declare the scope
    // before the dialog, so that the dialog is destroyed first.
    ~FakeRendererScope() { SetAsioWrapper(nullptr); }
    FakeRendererScope(const FakeRendererScope&) = delete;
    FakeRendererScope& operator=(const FakeRendererScope&) = delete;
    bool Loaded() const { return m_bLoaded; }

private:
    bool m_bLoaded = false;
};

// One row of the table behind dialogsFollowTheirTemplates. It holds a factory and not a dialog, so
// each run gets a fresh one and nothing is created while the table is built.
struct DialogTemplate {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    QSize units;     // the client area in dialog units
    int nPointSize;  // of the dialog font
    QString caption;
    bool bFixedSize;
};

// Built at the first call and kept until the program ends. The data slot and the test slot both
// index this one table, so a row number means the same dialog in both.
const std::vector<DialogTemplate>& Templates()
{
    static const std::vector<DialogTemplate> templates = {
        {"error", [] { return std::make_unique<CDlgErrorNotify>(); }, QSize(285, 130), 9,
         QStringLiteral("Zarn Vantor Error"), false},
        {"about", [] { return std::make_unique<CDlgAboutbox>(); }, QSize(255, 142), 9,
         QStringLiteral("Version Information Zarn Vantor"), true},
        {"property", [] { return std::make_unique<CDlgProperty>(); }, QSize(316, 97), 9, QStringLiteral("Properties"),
         true},
        {"opencd",
         [] {
             // One made-up drive with one audio track gives the list an entry whatever hardware is
             // present.
             return std::make_unique<CDlgOpenCD>([] { return std::vector<std::u16string>{u"/dev/sr0"}; },
                                                 [](const std::u16string&) { return 1; });
         },
         QSize(196, 90), 9, QStringLiteral("Open Audio CD"), true},
        {"config", [] { return std::make_unique<CDlgConfig>(Endpoints({QStringLiteral("Speakers")})); },
         QSize(315, 142), 10, QStringLiteral("Configure"), true},
    };
    return templates;
}

}  // namespace

// Each private slot is a test; a slot ending in _data supplies the rows for the slot of the same
// name, which then runs once for each row. Dialogs are local to a test, so no window state passes
// from one to the next.
class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // ---- Dialog units ----

    void dialogUnitsRoundHalfUnitsUp()
    {
        const QFont font = CDialogUnits::TemplateFont(9);
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"));
        const CDialogUnits units(font);
        QVERIFY(units.BaseX() > 0);
        QCOMPARE(units.BaseY(), QFontMetrics(font).height());
        // Adding half the divisor before the integer division rounds halves up. With a BaseX of 7,
        // 2 units are 3.5 pixels and give (14 + 2) / 4 = 4, while 3 units are 5.25 and give (21 +
        // 2) / 4 = 5.
        for (int n = 0; n <= 40; ++n) {
            // The nearest pixel, a half rounded up.
            QCOMPARE(units.X(n), (n * units.BaseX() + 2) / 4);
            QCOMPARE(units.Y(n), (n * units.BaseY() + 4) / 8);
        }
        // Corners are converted, so that touching rectangles touch.
        const QRect left = units.Rect(7, 7, 50, 14);
        // Starts at 7 + 50 and 7 + 14 units, the far corner of the first rectangle. With a BaseX
        // of 5, X(7) is 9, X(50) is 63 and X(57) is 71; adding the converted width would end the
        // first at 72, one pixel into this one.
        const QRect right = units.Rect(57, 21, 50, 14);
        // QRect::right() and bottom() name the last pixel inside, hence the + 1.
        QCOMPARE(left.right() + 1, right.left());
        QCOMPARE(left.bottom() + 1, right.top());
        QCOMPARE(units.Size(50, 14), QSize(units.X(50), units.Y(14)));
    }

    // ---- Every dialog: its template ----

    void dialogsFollowTheirTemplates_data()
    {
        // Rows carry just the index, as an int needs no metatype registration while the struct
        // would; the row's name is what a failure report shows.
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(Templates().size()); ++i)
            QTest::newRow(Templates()[std::size_t(i)].name) << i;
    }

    void dialogsFollowTheirTemplates()
    {
        QFETCH(int, index);
        const DialogTemplate& tmpl = Templates()[std::size_t(index)];
        const std::unique_ptr<QDialog> pDialog = tmpl.make();
        QCOMPARE(pDialog->windowTitle(), tmpl.caption);
        QCOMPARE(QFontInfo(pDialog->font()).family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(pDialog->font().pointSize(), tmpl.nPointSize);
        QVERIFY(ShowAndWait(*pDialog));
        // Taken from the dialog's own font, so the same check serves the 9-point dialogs and the
        // 10-point Configure dialog.
        const CDialogUnits units(pDialog->font());
        QCOMPARE(pDialog->size(), units.Size(tmpl.units.width(), tmpl.units.height()));
        // A dialog of fixed size has equal minimum and maximum sizes. The comparison works both
        // ways, so the error window also fails if it stops being resizable.
        QCOMPARE(pDialog->minimumSize() == pDialog->maximumSize(), tmpl.bFixedSize);
        const QString faults = LayoutFaults(*pDialog);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // ---- Error window ----

    void errorCollectsUntilClosedInAnyWay_data()
    {
        // Each word picks a branch of the test below; "closebox" is the one left for the final
        // else.
        QTest::addColumn<QString>("way");
        QTest::newRow("Close button") << QStringLiteral("button");
        QTest::newRow("Enter") << QStringLiteral("enter");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("close box") << QStringLiteral("closebox");
    }

    void errorCollectsUntilClosedInAnyWay()
    {
        QFETCH(QString, way);
        CDlgErrorNotify dialog(nullptr);
        QVERIFY(!dialog.isVisible());
        auto* pEdit = dialog.findChild<QPlainTextEdit*>();
        QPushButton* pClose = FindButton(dialog, QStringLiteral("Close"));
        QVERIFY(pEdit && pClose);
        QVERIFY(pEdit->isReadOnly());
        QVERIFY(pClose->isDefault());

        dialog.AppendText(QStringLiteral("Cannot open \"first.dsf\"."));
        QVERIFY(ShowAndWait(dialog));
        dialog.AppendText(QStringLiteral("Cannot open \"second.dsf\"."));
        // The collection joins messages with a carriage return and line feed and has no break at
        // the end, while the editor reports its text with plain line feeds.
        QCOMPARE(dialog.GetErrors(), QStringLiteral("Cannot open \"first.dsf\".\r\nCannot open \"second.dsf\"."));
        QCOMPARE(pEdit->toPlainText(), QStringLiteral("Cannot open \"first.dsf\".\nCannot open \"second.dsf\"."));
        // Two messages must make two paragraphs; a carriage return taken as a break of its own
        // would raise the count.
        QCOMPARE(pEdit->document()->blockCount(), 2);

        // The keys go to the edit control and not to the dialog, so the test also proves that the
        // read-only text box lets Enter and Escape through to the window.
        if (way == QLatin1String("button"))
            pClose->click();
        else if (way == QLatin1String("enter"))
            QTest::keyClick(pEdit, Qt::Key_Return);
        else if (way == QLatin1String("escape"))
            QTest::keyClick(pEdit, Qt::Key_Escape);
        else
            QVERIFY(dialog.close());
        QTRY_VERIFY(!dialog.isVisible());
        QVERIFY(dialog.GetErrors().isEmpty());
        // The dialog lives on the stack here and is shown again below, so closing must hide it and
        // never delete it.
        QVERIFY(!dialog.testAttribute(Qt::WA_DeleteOnClose));

        // The next error starts afresh, in the same window.
        dialog.AppendText(QStringLiteral("The device is gone."));
        QVERIFY(ShowAndWait(dialog));
        // The exact match also shows that no line break is left in front from the collection that
        // was closed.
        QCOMPARE(dialog.GetErrors(), QStringLiteral("The device is gone."));
        QCOMPARE(pEdit->toPlainText(), QStringLiteral("The device is gone."));
    }

    void errorShowsTheEndOfTheCollection()
    {
        CDlgErrorNotify dialog(nullptr);
        auto* pEdit = dialog.findChild<QPlainTextEdit*>();
        QVERIFY(pEdit);
        // Appended before the window shows, then while it shows.
        for (int i = 0; i < 30; ++i)
            dialog.AppendText(QStringLiteral("Error %1").arg(i));
        QVERIFY(ShowAndWait(dialog));
        QScrollBar* pBar = pEdit->verticalScrollBar();
        // The first condition matters: while the text still fits, maximum and value are both 0 and
        // the second one would hold without any scrolling. QTRY_VERIFY gives the layout time to
        // settle.
        QTRY_VERIFY(pBar->maximum() > 0 && pBar->value() == pBar->maximum());
        for (int i = 30; i < 60; ++i)
            dialog.AppendText(QStringLiteral("Error %1").arg(i));
        // The text has only grown since the last check, so the test for a maximum above 0 is not
        // needed again.
        QTRY_VERIFY(pBar->value() == pBar->maximum());
        QVERIFY(pEdit->toPlainText().endsWith(QStringLiteral("Error 58\nError 59")));

        // Closed, then shown again with a new collection.
        dialog.close();
        for (int i = 0; i < 40; ++i)
            dialog.AppendText(QStringLiteral("Later error %1").arg(i));
        QVERIFY(ShowAndWait(dialog));
        // Uses the scroll bar found before closing, so the window has to keep its edit control
        // from one showing to the next.
        QTRY_VERIFY(pBar->maximum() > 0 && pBar->value() == pBar->maximum());
    }

    void errorFollowsTheWindowSize()
    {
        CDlgErrorNotify dialog(nullptr);
        dialog.AppendText(QStringLiteral("Cannot open \"/home/listener/Music/Night Sessions/03 - Blue Hour.dsf\": "
                                         "the file is not a DSD stream file."));
        dialog.AppendText(QStringLiteral("The output device \"Zarn USB DAC\" is not available."));
        QVERIFY(ShowAndWait(dialog));
        QVERIFY(SaveShot(dialog, "error"));

        auto* pEdit = dialog.findChild<QPlainTextEdit*>();
        QPushButton* pClose = FindButton(dialog, QStringLiteral("Close"));
        // These three are the reference for both resizes: the edit control is expected to stretch
        // with the window, the button to keep its size and move with the corner.
        const QSize start = dialog.size();
        const QRect edit = pEdit->geometry();
        const QRect button = pClose->geometry();

        const QSize grown = start + QSize(120, 90);
        dialog.resize(grown);
        QTRY_COMPARE(dialog.size(), grown);
        // With 120 and 90 added to the window, the edit control keeps its top left corner and
        // takes up the complete gain, while the button below shifts by the same amounts.
        QTRY_COMPARE(pEdit->geometry(), edit.adjusted(0, 0, 120, 90));
        QCOMPARE(pClose->geometry(), button.translated(120, 90));

        // Far below the minimum on purpose: the window has to stop at 200 by 150, and the layout
        // must still hold there.
        dialog.resize(10, 10);
        QTRY_COMPARE(dialog.size(), QSize(200, 150));
        const QRect small = pEdit->geometry();
        QCOMPARE(small.topLeft(), edit.topLeft());
        // The distance from the control to the window's right edge must be the same as at the
        // start. Both sides leave out the + 1 that right() would need, so it cancels.
        QCOMPARE(dialog.width() - small.right(), start.width() - edit.right());
        QCOMPARE(dialog.height() - small.bottom(), start.height() - edit.bottom());
        QCOMPARE(pClose->size(), button.size());
        QCOMPARE(dialog.width() - pClose->geometry().right(), start.width() - button.right());
        QCOMPARE(dialog.height() - pClose->geometry().bottom(), start.height() - button.bottom());
        QVERIFY(!pClose->geometry().intersects(small));
    }

    // ---- About box ----

    void aboutListsThePluginsInRegistryOrder()
    {
        // Declared before the dialog, so the plug-ins are present when the list is filled and are
        // unloaded after the dialog is gone.
        const LoadedPlugins plugins;
        QCOMPARE(int(g_Plugins.size()), 3);
        CDlgAboutbox dialog;
        const CExListCtrl& list = dialog.GetPluginList();

        QCOMPARE(list.GetColumnCount(), 3);
        QCOMPARE(list.m_nMinColumnWidth, 50);
        QCOMPARE(list.GetItemCount(), 3);
        // The registry takes the modules in file-name order.
        const QStringList types = {QStringLiteral("dff"), QStringLiteral("dsf"), QStringLiteral("flac")};
        for (int row = 0; row < 3; ++row) {
            const PluginRecord& record = g_Plugins[std::size_t(row)];
            QCOMPARE(list.GetItemText(row, 0), QString::fromStdU16String(record.strName));
            QCOMPARE(list.GetItemText(row, 1), QString::fromStdU16String(record.strFileType));
            QCOMPARE(list.GetItemText(row, 2), QString::fromStdU16String(record.strVersion));
            // Lower case on the left, because the plug-in chooses the letter case of its file type
            // while the expected names are in lower case.
            QCOMPARE(list.GetItemText(row, 1).toLower(), types[row]);
            QVERIFY(!list.GetItemText(row, 0).isEmpty());
            QVERIFY(!list.GetItemText(row, 2).isEmpty());
        }

        const CAppVersionInfo version;
        QVERIFY(FindByText<QLabel>(dialog, QStringLiteral("Zarn Vantor")));
        // With an empty version the label searched for next would be a bare "Version ", and the
        // test could pass with no version shown.
        QVERIFY(!version.m_strFileVersion.empty());
        QVERIFY(FindByText<QLabel>(dialog,
                                   QStringLiteral("Version ") + QString::fromStdU16String(version.m_strFileVersion)));
        QVERIFY(FindByText<QLabel>(dialog, QString::fromStdU16String(version.m_strLegalText)));
        // The icon has no text to search for, so it is found by its object name.
        auto* pIcon = dialog.findChild<QLabel*>(QStringLiteral("IDR_MAINFRAME"));
        QVERIFY(pIcon);
        QCOMPARE(pIcon->pixmap().size(), QSize(32, 32));
        QVERIFY(FindButton(dialog, QStringLiteral("OK")));

        QVERIFY(SaveShot(dialog, "about"));
        QCOMPARE(ExecClicking(dialog, [&] { FindButton(dialog, QStringLiteral("OK"))->click(); }),
                 int(QDialog::Accepted));
    }

    // ---- Properties ----

    void propertyShowsTheEntry()
    {
        CDlgProperty dialog;
        // Pointers to the three fields, in the order of the template texts below, let one loop
        // check them.
        CExStatic* const fields[] = {&dialog.m_stcFileName, &dialog.m_stcTitle, &dialog.m_stcArtist};
        const QStringList templateTexts = {QStringLiteral("[file name]"), QStringLiteral("[title]"),
                                           QStringLiteral("[artist]")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(fields[i]->GetWindowText(), templateTexts[i]);
            QVERIFY(fields[i]->HasClientEdge());
            QCOMPARE(fields[i]->GetBackgroundColor(), QColor(Qt::white));
        }

        TrackInfo entry;
        // The path differs from the display name, so the comparison below tells which of them the
        // file name field shows. The escape is the letter å, which takes the texts beyond ASCII.
        entry.strPath = u"/home/listener/Music/Nordlys/02 - Fjordlys \u00e5 natt.dsf";
        entry.strDisplayName = u"02 - Fjordlys \u00e5 natt.dsf";
        entry.strTitle = u"Fjordlys \u00e5 natt";
        entry.strArtist = u"Nordlys Kammerensemble";
        SetTrackInfo(entry, dialog);
        QCOMPARE(dialog.m_stcFileName.GetWindowText(), QString::fromStdU16String(entry.strDisplayName));
        QCOMPARE(dialog.m_stcTitle.GetWindowText(), QString::fromStdU16String(entry.strTitle));
        QCOMPARE(dialog.m_stcArtist.GetWindowText(), QString::fromStdU16String(entry.strArtist));
        QVERIFY(SaveShot(dialog, "property"));

        // The next entry refills the same window; an empty title shows empty.
        TrackInfo next;
        next.strDisplayName = u"untitled take.flac";
        next.strArtist = u"Unknown";
        SetTrackInfo(next, dialog);
        // Still visible from SaveShot: filling in another entry must not close the window.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.m_stcFileName.GetWindowText(), QStringLiteral("untitled take.flac"));
        // The new entry has no title, so this fails if the earlier title is left standing.
        QCOMPARE(dialog.m_stcTitle.GetWindowText(), QString());
        QCOMPARE(dialog.m_stcArtist.GetWindowText(), QStringLiteral("Unknown"));
    }

    void propertyHidesInEveryWay()
    {
        CDlgProperty dialog;
        const std::vector<std::function<void()>> ways = {
            [&] { FindButton(dialog, QStringLiteral("OK"))->click(); },
            [&] { QTest::keyClick(&dialog, Qt::Key_Escape); },
            [&] { dialog.close(); },
        };
        // One dialog goes through the three ways in turn, so each pass after the first also proves
        // that a window closed before can be shown again.
        for (const auto& close : ways) {
            QVERIFY(ShowAndWait(dialog));
            close();
            QTRY_VERIFY(!dialog.isVisible());
            QVERIFY(!dialog.testAttribute(Qt::WA_DeleteOnClose));
        }
    }

    // ---- Open Audio CD ----

    void openCdListsDrivesWithAudio()
    {
        // Records the drives the dialog asks about, to check which they are, in what order and how
        // often.
        std::vector<std::u16string> asked;
        CDlgOpenCD dialog([] { return std::vector<std::u16string>{u"/dev/sr0", u"/dev/sr1"}; },
                          [&asked](const std::u16string& drive) {
                              asked.push_back(drive);
                              return drive == u"/dev/sr1" ? 12 : 0;
                          });
        // Checked before anything is shown: the constructor itself asks about each drive, once and
        // in the order listed.
        QCOMPARE(asked, (std::vector<std::u16string>{u"/dev/sr0", u"/dev/sr1"}));
        auto* pList = dialog.findChild<QListWidget*>();
        QVERIFY(pList);
        // The first drive reports 0 tracks and is left out; the second reports 12 and becomes the
        // sole entry.
        QCOMPARE(pList->count(), 1);
        QCOMPARE(pList->item(0)->text(), QStringLiteral("/dev/sr1"));
        QCOMPARE(pList->item(0)->data(Qt::UserRole).toString(), QStringLiteral("/dev/sr1"));
        // Selected without a click, so OK works at once.
        QVERIFY(pList->item(0)->isSelected());
        QPushButton* pOk = FindButton(dialog, QStringLiteral("OK"));
        QVERIFY(pOk && pOk->isEnabled());

        QCOMPARE(ExecClicking(dialog, [pOk] { pOk->click(); }), int(QDialog::Accepted));
        QCOMPARE(dialog.m_strDrive, std::u16string(u"/dev/sr1"));
    }

    void openCdWithoutAudioDrivesDisablesOk_data()
    {
        QTest::addColumn<QStringList>("drives");
        QTest::addColumn<int>("tracks");
        // Five tracks are offered here but there is no drive to ask about; the list must stay
        // empty all the same. The last row shows that a negative count is treated like 0.
        QTest::newRow("no drive") << QStringList() << 5;
        QTest::newRow("no audio disc") << QStringList{QStringLiteral("/dev/sr0")} << 0;
        QTest::newRow("unreadable drive") << QStringList{QStringLiteral("/dev/sr0")} << -1;
    }

    void openCdWithoutAudioDrivesDisablesOk()
    {
        QFETCH(QStringList, drives);
        QFETCH(int, tracks);
        CDlgOpenCD dialog(
            [drives] {
                std::vector<std::u16string> paths;
                for (const QString& drive : drives)
                    paths.push_back(drive.toStdU16String());
                return paths;
            },
            [tracks](const std::u16string&) { return tracks; });
        QCOMPARE(dialog.findChild<QListWidget*>()->count(), 0);
        QVERIFY(!FindButton(dialog, QStringLiteral("OK"))->isEnabled());
    }

    void openCdOkWithoutSelectionDoesNothing()
    {
        CDlgOpenCD dialog([] { return std::vector<std::u16string>{u"/dev/sr0", u"/dev/sr1"}; },
                          [](const std::u16string&) { return 9; });
        // Also shows the dialog, without a modal loop, so the clicks below are handled directly
        // and the dialog can be looked at between them.
        QVERIFY(SaveShot(dialog, "opencd"));
        auto* pList = dialog.findChild<QListWidget*>();
        QPushButton* pOk = FindButton(dialog, QStringLiteral("OK"));
        QCOMPARE(pList->count(), 2);
        // Undoes the selection to reach the state in which OK is enabled but has nothing to take.
        pList->clearSelection();
        pOk->click();
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.m_strDrive.empty());

        pList->item(1)->setSelected(true);
        pOk->click();
        QVERIFY(!dialog.isVisible());
        // Accepting sets the result code without exec as well, so it can be read here.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.m_strDrive, std::u16string(u"/dev/sr1"));
    }

    void openCdCancelGivesNoDrive()
    {
        CDlgOpenCD dialog([] { return std::vector<std::u16string>{u"/dev/sr0"}; },
                          [](const std::u16string&) { return 3; });
        QPushButton* pCancel = FindButton(dialog, QStringLiteral("Cancel"));
        QVERIFY(pCancel);
        QCOMPARE(ExecClicking(dialog, [pCancel] { pCancel->click(); }), int(QDialog::Rejected));
        // The drive has tracks and was there to be taken, yet the string is filled in on OK and
        // stays empty after Cancel.
        QVERIFY(dialog.m_strDrive.empty());
    }

    void openCdCountsNothingOnAMissingDrive()
    {
        // Calls the real counting function: a device that cannot be opened gives 0, which keeps it
        // out of the list.
        QCOMPARE(CDlgOpenCD::CountAudioTracks(u"/nonexistent/sr9"), 0);
    }

    // ---- Configure ----

    void configListsMakerDriversThenEndpoints()
    {
        // "Other Device" is registered but must not appear in the combo box. The exact comparison
        // below also fails if one of the machine's own devices gets in.
        const DriverKit kit({"Other Device", "Zarn USB DAC"});
        CDlgConfig dialog(Endpoints({QStringLiteral("Alpha"), QStringLiteral("Beta")}));
        *dialog.m_pConfig = SampleConfig();
        // The settings are copied in before this, because the dialog takes them over when it is
        // shown.
        QVERIFY(ShowAndWait(dialog));
        auto* pCombo = dialog.findChild<QComboBox*>();
        QVERIFY(pCombo && !pCombo->isEditable());
        QCOMPARE(ComboItems(*pCombo), (QStringList{QStringLiteral("Zarn USB DAC"), QStringLiteral("WASAPI: Alpha"),
                                                   QStringLiteral("WASAPI: Beta")}));
        QCOMPARE(pCombo->currentIndex(), 0);
        QVERIFY(SaveShot(dialog, "config"));
    }

    void configSelectsTheDeviceByExactName_data()
    {
        QTest::addColumn<QStringList>("endpoints");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("selected");
        // With these endpoints the list is the driver at 0, "WASAPI: Alpha" at 1 and "WASAPI:
        // Beta" at 2; -1 means that nothing is selected.
        const QStringList two = {QStringLiteral("Alpha"), QStringLiteral("Beta")};
        QTest::newRow("maker driver") << two << QStringLiteral("Zarn USB DAC") << 0;
        QTest::newRow("endpoint") << two << QStringLiteral("WASAPI: Beta") << 2;
        QTest::newRow("letter case differs") << two << QStringLiteral("zarn usb dac") << -1;
        QTest::newRow("endpoint without prefix") << two << QStringLiteral("Beta") << -1;
        QTest::newRow("driver left out") << two << QStringLiteral("Other Device") << -1;
        QTest::newRow("no device") << two << QString() << -1;
        // The list is the driver, then "WASAPI: Alpha" twice. Both match the device, and the later
        // one, index 2, must win.
        QTest::newRow("repeated name: the last") << QStringList{QStringLiteral("Alpha"), QStringLiteral("Alpha")}
                                                 << QStringLiteral("WASAPI: Alpha") << 2;
        // An endpoint without a name is still listed, as the bare prefix, and can be selected by
        // it.
        QTest::newRow("empty endpoint name") << QStringList{QString()} << QStringLiteral("WASAPI: ") << 1;
    }

    void configSelectsTheDeviceByExactName()
    {
        QFETCH(QStringList, endpoints);
        QFETCH(QString, device);
        QFETCH(int, selected);
        const DriverKit kit({"Other Device", "Zarn USB DAC"});
        CDlgConfig dialog(Endpoints(endpoints));
        CAppConfigData config = SampleConfig();
        config.m_Device.value = device.toStdU16String();
        *dialog.m_pConfig = config;
        QVERIFY(ShowAndWait(dialog));
        auto* pCombo = dialog.findChild<QComboBox*>();
        QCOMPARE(pCombo->currentIndex(), selected);
        // Holds the configured name even when no item matches it, so a device that is absent is
        // not replaced by another.
        QCOMPARE(dialog.m_strDevice, device.toStdU16String());

        // Without a selection OK does nothing; with one it stores that item.
        dialog.findChild<QRadioButton*>(QStringLiteral("IDC_RADIO_DOP"))->click();
        FindButton(dialog, QStringLiteral("OK"))->click();
        // A refused OK must store nothing at all: the DoP button was clicked above, yet the decode
        // mode has to keep its old value too.
        if (selected < 0) {
            QVERIFY(dialog.isVisible());
            QVERIFY(SameSettings(*dialog.m_pConfig, config));
        } else {
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.m_pConfig->m_Device.value, device.toStdU16String());
            QCOMPARE(dialog.m_pConfig->m_DecodeMode.value, 0);
        }
    }

    void configShowsAndStoresTheModes_data()
    {
        QTest::addColumn<int>("decodeMode");
        QTest::addColumn<int>("ramMode");
        QTest::addColumn<bool>("mp3Gapless");
        // Captions of the buttons expected to be checked; the test finds the buttons by them.
        QTest::addColumn<QString>("decodeShown");
        QTest::addColumn<QString>("ramShown");
        QTest::addColumn<int>("decodeStored");
        QTest::addColumn<int>("ramStored");
        const QString dop = QStringLiteral("DSD over PCM");
        const QString native = QStringLiteral("DSD Native");
        const QString normal = QStringLiteral("Normal");
        const QString expand = QStringLiteral("Expand to RAM [Need more memory]");
        // Zero picks the first button of a pair and the other values tried here pick the second.
        // OK then stores the button's own value, so 2, 7 and -1 all come back as 1.
        QTest::newRow("DoP, normal") << 0 << 0 << false << dop << normal << 0 << 0;
        QTest::newRow("native, expand, gapless") << 1 << 1 << true << native << expand << 1 << 1;
        QTest::newRow("unknown modes") << 2 << 7 << true << native << expand << 1 << 1;
        QTest::newRow("negative modes") << -1 << -1 << false << native << expand << 1 << 1;
    }

    void configShowsAndStoresTheModes()
    {
        QFETCH(int, decodeMode);
        QFETCH(int, ramMode);
        QFETCH(bool, mp3Gapless);
        QFETCH(QString, decodeShown);
        QFETCH(QString, ramShown);
        QFETCH(int, decodeStored);
        QFETCH(int, ramStored);
        const DriverKit kit({"Zarn USB DAC"});
        CDlgConfig dialog(Endpoints({}));
        CAppConfigData config = SampleConfig();
        config.m_DecodeMode.value = decodeMode;
        config.m_RamMode.value = ramMode;
        config.m_Mp3Gapless.value = mp3Gapless;
        *dialog.m_pConfig = config;

        // Set inside the modal loop and checked after it, since a QVERIFY in the lambda would
        // leave just the lambda and not the test.
        QRadioButton* pDecode = nullptr;
        QRadioButton* pRam = nullptr;
        QCheckBox* pGapless = nullptr;
        const int result = ExecClicking(dialog, [&] {
            pDecode = FindByText<QRadioButton>(dialog, decodeShown);
            pRam = FindByText<QRadioButton>(dialog, ramShown);
            pGapless = dialog.findChild<QCheckBox*>();
            // OK is clicked only when both expected buttons are checked. Otherwise ExecClicking
            // ends the dialog with -1 and the comparison of the result fails.
            if (pDecode && pDecode->isChecked() && pRam && pRam->isChecked())
                FindButton(dialog, QStringLiteral("OK"))->click();
        });
        QVERIFY(pDecode && pRam && pGapless);
        QCOMPARE(result, int(QDialog::Accepted));
        // isVisibleTo tells whether the box was hidden itself; isVisible would be false here in
        // any case, as the dialog is already closed.
        QVERIFY(!pGapless->isVisibleTo(&dialog) && !pGapless->isEnabled());
        const QList<QGroupBox*> groups = dialog.findChildren<QGroupBox*>();
        const auto gaplessGroup = std::find_if(groups.begin(), groups.end(), [](const QGroupBox* pGroup) {
            return pGroup->title() == QLatin1String("MP3 Gapless Playback");
        });
        QVERIFY(gaplessGroup != groups.end());
        QVERIFY(!(*gaplessGroup)->isVisibleTo(&dialog) && !(*gaplessGroup)->isEnabled());
        // Hidden and disabled, the check box still has to carry the setting through, or OK would
        // overwrite it.
        QCOMPARE(pGapless->isChecked(), mp3Gapless);

        QCOMPARE(dialog.m_nDecodeMode, decodeStored);
        QCOMPARE(dialog.m_nRamMode, ramStored);
        QCOMPARE(dialog.m_bMp3Gapless, mp3Gapless);
        QCOMPARE(dialog.m_strDevice, std::u16string(u"Zarn USB DAC"));
        // Starts from the settings put in, so the comparison also covers the ones that must come
        // back unchanged.
        CAppConfigData expected = config;
        expected.m_DecodeMode.value = decodeStored;
        expected.m_RamMode.value = ramStored;
        QVERIFY(SameSettings(*dialog.m_pConfig, expected));
    }

    void configOkStoresTheChoices()
    {
        const DriverKit kit({"Zarn USB DAC"});
        CDlgConfig dialog(Endpoints({QStringLiteral("Alpha")}));
        const CAppConfigData config = SampleConfig();  // native, normal
        *dialog.m_pConfig = config;
        QVERIFY(ShowAndWait(dialog));
        auto* pCombo = dialog.findChild<QComboBox*>();
        // Item 0 is the driver, so this picks "WASAPI: Alpha".
        pCombo->setCurrentIndex(1);
        FindByText<QRadioButton>(dialog, QStringLiteral("DSD over PCM"))->click();
        FindByText<QRadioButton>(dialog, QStringLiteral("Expand to RAM [Need more memory]"))->click();
        // The two pairs are groups of their own.
        QVERIFY(FindByText<QRadioButton>(dialog, QStringLiteral("DSD over PCM"))->isChecked());
        QVERIFY(!FindByText<QRadioButton>(dialog, QStringLiteral("DSD Native"))->isChecked());
        // Completes the check: choosing in one pair clears the other button of that pair and
        // leaves the second pair alone.
        QVERIFY(!FindByText<QRadioButton>(dialog, QStringLiteral("Normal"))->isChecked());
        FindButton(dialog, QStringLiteral("OK"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        CAppConfigData expected = config;
        // The device is stored as the list shows it, prefix included; that is the form a later
        // showing looks for.
        expected.m_Device.value = u"WASAPI: Alpha";
        expected.m_DecodeMode.value = 0;
        expected.m_RamMode.value = 1;
        QVERIFY(SameSettings(*dialog.m_pConfig, expected));
    }

    void configCancelStoresNothing()
    {
        const DriverKit kit({"Zarn USB DAC"});
        CDlgConfig dialog(Endpoints({QStringLiteral("Alpha")}));
        const CAppConfigData config = SampleConfig();
        *dialog.m_pConfig = config;
        // Changes the device and the decode mode first, so there is something that Cancel has to
        // throw away.
        const int result = ExecClicking(dialog, [&] {
            dialog.findChild<QComboBox*>()->setCurrentIndex(1);
            FindByText<QRadioButton>(dialog, QStringLiteral("DSD over PCM"))->click();
            FindButton(dialog, QStringLiteral("Cancel"))->click();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(SameSettings(*dialog.m_pConfig, config));
    }

    void configReadsAfreshAtEveryShowing()
    {
        CDlgConfig dialog(Endpoints({}));
        *dialog.m_pConfig = SampleConfig();
        {
            // Ends with the inner block, so its driver is withdrawn before the second kit
            // registers its own.
            const DriverKit kit({"Zarn USB DAC"});
            QVERIFY(ShowAndWait(dialog));
            QCOMPARE(ComboItems(*dialog.findChild<QComboBox*>()), QStringList{QStringLiteral("Zarn USB DAC")});
            // Hides the dialog without storing, so the same object can be shown again.
            dialog.reject();
        }
        const DriverKit kit({"Zarn USB DAC", "Zarn Studio Interface"});
        // Names the driver that did not exist at the first showing; finding it at index 1 proves
        // that both list and settings were read anew.
        dialog.m_pConfig->m_Device.value = u"Zarn Studio Interface";
        QVERIFY(ShowAndWait(dialog));
        auto* pCombo = dialog.findChild<QComboBox*>();
        QCOMPARE(ComboItems(*pCombo),
                 (QStringList{QStringLiteral("Zarn USB DAC"), QStringLiteral("Zarn Studio Interface")}));
        QCOMPARE(pCombo->currentIndex(), 1);
    }

    void configListsTheRenderersEndpoints()
    {
        const DriverKit kit({"Zarn USB DAC"});
        {
            // No renderer loaded: no endpoints.
            CDlgConfig dialog;
            QVERIFY(ShowAndWait(dialog));
            QCOMPARE(ComboItems(*dialog.findChild<QComboBox*>()), QStringList{QStringLiteral("Zarn USB DAC")});
        }
        // Installed after the block above has shown the list without a renderer, and declared
        // before the second dialog, which is therefore destroyed first.
        const FakeRendererScope renderer;
        QVERIFY(renderer.Loaded());
        CDlgConfig dialog;
        // This dialog is made without a callback of the test's own, so its endpoints come from the
        // installed renderer. They follow the driver, which puts B at index 2.
        dialog.m_pConfig->m_Device.value = u"WASAPI: Fake Endpoint B";
        QVERIFY(ShowAndWait(dialog));
        auto* pCombo = dialog.findChild<QComboBox*>();
        QCOMPARE(ComboItems(*pCombo),
                 (QStringList{QStringLiteral("Zarn USB DAC"), QStringLiteral("WASAPI: Fake Endpoint A"),
                              QStringLiteral("WASAPI: Fake Endpoint B")}));
        QCOMPARE(pCombo->currentIndex(), 2);
    }
};

// Supplies main with the application object that widgets need. The moc output is included after it
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
