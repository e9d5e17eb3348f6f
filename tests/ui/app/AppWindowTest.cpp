/*
 * Runs the player's window through the Player fixture and checks what its menu, play list,
 * displays and play thread do. Tests act as the listener, through commands and mouse events, or as
 * the play thread, by posting its messages to the frame. Posts are handled later, so a test waits
 * for one visible effect and then compares the rest directly. The play list lives both in the
 * store and in the view's rows, and the two must stay in step. The tests of a second start use
 * CSingleInstance or the built program instead of the fixture.
 */
#include <QtTest/QtTest>

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>

#include <fstream>
#include <thread>

#include <unistd.h>

#include "core/messages/AppMessages.h"
#include "core/output/AsioWrapper.h"
#include "core/play/ThrAudioPlay.h"
#include "core/playlist/PlaylistStore.h"
#include "core/plugin/PluginRegistry.h"
#include "tests/ui/app/PlayerFixture.h"
#include "ui/app/DefaultDevice.h"
#include "ui/app/SingleInstance.h"
#include "ui/commands/CommandIds.h"
#include "ui/commands/MainMenu.h"
#include "ui/controls/CustomLED.h"
#include "ui/controls/StatusTextArea.h"
#include "ui/dialogs/DlgErrorNotify.h"
#include "ui/dialogs/DlgProperty.h"
#include "ui/frame/MainFrame.h"
#include "ui/lcd/LcdDisplayAreaCtrl.h"
#include "ui/playlist/ExListCtrl.h"
#include "ui/seekbar/ScrollCode.h"
#include "ui/seekbar/SeekbarSliderCtrl.h"
#include "ui/view/OrvaneView.h"

using apptest::Player;
using apptest::PlayerSetup;

namespace {

// Milliseconds. The waiting macros go on as soon as their condition holds, so the long limit costs
// time only in a run that fails.
constexpr int kWait = 20000;

TrackInfo Entry(const char16_t* name, const char16_t* title, uint32_t seconds)
{
    TrackInfo t;
    t.strPath = std::u16string(u"/music/") + name;
    t.strDisplayName = name;
    t.strTitle = title;
    t.strArtist = u"Halden Quartet";
    t.nSourceType = SOURCE_WAVE;
    t.strFormatName = u"WAVE";
    t.wfx.nSamplesPerSec = 44100;
    t.wfx.wBitsPerSample = 16;
    // Lengths are kept in 1/75 s: an entry of 61 s gets 4575.
    t.nLength = seconds * 75;
    return t;
}

// Lists entries in the store and as rows, as the play-list editing does.
void ListEntries(COrvaneView& view, const std::vector<TrackInfo>& entries)
{
    for (const TrackInfo& t : entries) {
        // The row is read once, before either insert, so the entry gets the same index in the view
        // and in the store. Three entries put into an empty list become 0, 1 and 2 in both.
        const int row = view.Playlist().GetItemCount();
        view.InsertPlaylistRow(t, row);
        InsertPlaylistEntry(t, row);
    }
}

// Answers the next message box with the button, and remembers its text.
// The guard ends the wait when the test has gone on without a box.
void AnswerNextMessageBox(QObject* guard, QString* text, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    // The timer fires inside the box's own event loop. This must therefore be called before the
    // command that opens the box, since that command does not return until the button is clicked.
    // A timeout leaves the lambda only, not the test: the text then stays empty and the caller's
    // compare fails. The string must live until the box is answered.
    QTimer::singleShot(0, guard, [text, button] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr, kWait);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        *text = box->text();
        box->button(button)->click();
    });
}

}  // namespace

// Qt Test runs each private slot as a test of its own. A slot whose name ends in _data is not a
// test: it fills the table of the slot it is named after, which then runs once for each row.
class AppWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithTheFormInPlaceAndListsTheCommandLineFiles()
    {
        Player started;
        const std::filesystem::path one = started.WriteDsf("01 Nocturne.dsf", "Nocturne in Grey", "Halden Quartet", 2);
        const std::filesystem::path two = started.WriteDsf("02 Water.dsf", "Slow Water", "Mira Solberg", 1);
        // The second file comes first on purpose: this is neither the order of the names nor the
        // order of writing, so a list that sorted its files would fail the rows checked below.
        started.SetFiles({QString::fromStdString(two.string()), QString::fromStdString(one.string()),
                          QStringLiteral("/no/such/file.dsf")});
        QVERIFY(started.Start());

        // A first start picks the maker's driver and keeps it.
        QCOMPARE(started.App().GetConfig()->m_Device.value, std::u16string(u"Zarn Capture"));
        QVERIFY(started.ConfigText().find("Device=Zarn Capture") != std::string::npos);
        // The renderer library, the plug-ins and the play thread, which
        // opened the device it was told of.
        QVERIFY(g_pAsioWrapper && g_pAsioWrapper->hModule);
        QCOMPARE(g_Plugins.size(), size_t{3});
        QVERIFY(started.View().PlayThread() != nullptr);
        QVERIFY(started.Driver()->WaitUntil([&] { return started.Driver()->DriversMade() >= 1; }));

        CMainFrame& frame = started.Frame();
        COrvaneView& view = started.View();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // The places are fixed pixels in a window that cannot be resized, as the equal minimum and
        // maximum size below make sure. A change of the form needs new numbers here.
        QCOMPARE(view.size(), QSize(709, 567));
        QCOMPARE(view.Playlist().geometry(), QRect(18, 191, 676, 330));
        QCOMPARE(view.SeekBar().geometry(), QRect(179, 124, 342, 32));
        QCOMPARE(view.Lcd().geometry(), QRect(211, 52, 278, 71));
        QCOMPARE(view.TimeText().geometry(), QRect(557, 520, 130, 20));
        QCOMPARE(view.Progress().geometry(), QRect(206, 525, 300, 10));
        QVERIFY(!view.Progress().isVisible());
        QVERIFY(!view.SeekBar().isEnabled());
        QVERIFY(frame.Menu().IsChecked(ID_PLAYBACK_STOP));
        QVERIFY(!frame.Menu().IsChecked(ID_PLAYBACK_PLAY));
        QVERIFY(frame.Menu().IsChecked(ID_ORDER_DEFAULT));
        QCOMPARE(view.Lamp(0).GetState(), 0);
        QCOMPARE(view.Lamp(1).GetState(), 0);
        QCOMPARE(frame.windowTitle(), QStringLiteral("Zarn Vantor"));
        QCOMPARE(frame.minimumSize(), frame.maximumSize());

        // The files in the order given; one that opens nothing is left out.
        QCOMPARE(view.Playlist().GetItemCount(), 2);
        // Column 1 holds the artist, 2 the title and 3 the length.
        QCOMPARE(view.Playlist().GetItemText(0, 2), QStringLiteral("Slow Water"));
        QCOMPARE(view.Playlist().GetItemText(1, 2), QStringLiteral("Nocturne in Grey"));
        QCOMPARE(view.Playlist().GetItemText(1, 1), QStringLiteral("Halden Quartet"));
        QCOMPARE(view.Playlist().GetItemText(1, 3), QStringLiteral("0:02"));
        QCOMPARE(PlaylistSize(), 2);
        // The total is 1 s + 2 s. It may come later than the rows, so it is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(view.GetTimeText(), QStringLiteral("0:00:00 / 0:00:03"), kWait);

        const QImage shot = frame.grab().toImage();
        // Saving does not make the folder, so ZV_SHOT_DIR must exist before the test runs.
        QVERIFY(shot.save(QStringLiteral(ZV_SHOT_DIR "/window.png")));
    }

    void startsWithWhatIsMissingAndSaysSoAtPlay_data()
    {
        QTest::addColumn<bool>("noRenderer");
        QTest::addColumn<bool>("noSettingsFolder");
        QTest::addColumn<bool>("unreadableDriverList");
        QTest::newRow("no renderer library") << true << false << false;
        QTest::newRow("no settings folder") << false << true << false;
        QTest::newRow("no driver list file") << false << false << true;
        // With no flag set, the only thing missing is a driver that would be chosen by itself. The
        // other rows have the same driver name, so no row ends up with a device and the same
        // message is right for all four.
        QTest::newRow("no driver of the maker") << false << false << false;
    }

    void startsWithWhatIsMissingAndSaysSoAtPlay()
    {
        QFETCH(bool, noRenderer);
        QFETCH(bool, noSettingsFolder);
        QFETCH(bool, unreadableDriverList);
        // Declared before the player, so the folder is still there while the player shuts down.
        testsupport::TempDir emptyProgramFolder;
        PlayerSetup setup;
        if (noRenderer)
            setup.programFolder = emptyProgramFolder.Path();
        setup.unusableSettingsFolder = noSettingsFolder;
        setup.unreadableDriverList = unreadableDriverList;
        setup.captureDrivers = {"Other Device"};
        Player player(setup);
        QVERIFY(player.Start());
        QCOMPARE(player.View().GetTimeText(), QStringLiteral("0:00:00 / 0:00:00"));
        QVERIFY(g_pAsioWrapper != nullptr);
        // The wrapper object exists in every row; only its library handle tells whether the
        // renderer was loaded.
        QCOMPARE(g_pAsioWrapper->hModule == nullptr, noRenderer);
        QVERIFY(player.App().GetConfig()->m_Device.value.empty());
        // With an entry in the list, an empty play list cannot be the reason why nothing plays.
        ListEntries(player.View(), {Entry(u"a.wav", u"A", 3)});

        QString text;
        AnswerNextMessageBox(&player.View(), &text);
        player.View().OnCommand(ID_PLAYBACK_PLAY);
        QCOMPARE(text, QStringLiteral("Has not been selected output device."));
        // A refused play must leave the flag clear: play commands are ignored while it is set, so
        // the player would stay deaf to them.
        QCOMPARE(player.View().PlayThread()->m_bBusy.load(), 0);
    }

    void choosesTheFirstDriverOfTheMaker_data()
    {
        QTest::addColumn<QStringList>("names");
        // An empty name stands for no choice at all, which the test checks as an empty optional
        // and not as an empty string.
        QTest::addColumn<QString>("chosen");
        QTest::newRow("none") << QStringList{} << QString();
        // "Other" is passed over, and of the two that match the earlier one wins, whatever their
        // alphabetic order.
        QTest::newRow("first of two") << QStringList{"Other", "Zarn USB", "Zarn PCIe"} << QStringLiteral("Zarn USB");
        QTest::newRow("letter case counts") << QStringList{"ZARN USB", "zarn"} << QString();
        QTest::newRow("anywhere in the name") << QStringList{"My Zarn"} << QStringLiteral("My Zarn");
    }

    void choosesTheFirstDriverOfTheMaker()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, chosen);
        std::vector<std::string> list;
        for (const QString& n : names)
            list.push_back(n.toStdString());
        const std::optional<std::u16string> device = ChooseDefaultDevice(list);
        QCOMPARE(device.has_value(), !chosen.isEmpty());
        if (device)
            QCOMPARE(QString::fromStdU16String(*device), chosen);
    }

    void keepsTheDeviceAlreadySet()
    {
        PlayerSetup setup;
        // Both names would do as a default and the first would be picked. The settings name the
        // second, so a player that chose anew would open driver 0.
        setup.captureDrivers = {"Zarn Capture", "Zarn Other"};
        setup.device = "Zarn Other";
        Player player(setup);
        QVERIFY(player.Start());
        QCOMPARE(player.App().GetConfig()->m_Device.value, std::u16string(u"Zarn Other"));
        QVERIFY(player.Driver(1)->WaitUntil([&] { return player.Driver(1)->DriversMade() >= 1; }));
        // Checked only after driver 1 was made: before that, a count of 0 would say nothing about
        // which device the player goes for.
        QCOMPARE(player.Driver(0)->DriversMade(), 0);
    }

    void showsErrorsFromEveryThreadOnceAndInOrder()
    {
        Player player;
        QVERIFY(player.Start());
        COrvaneApp& app = player.App();
        // Each thread is joined before the next starts, which fixes the order of the reports. No
        // event loop runs in between, so the dialog cannot be there yet: reporting only hands the
        // text over, and the main thread shows it later.
        std::thread([&] { app.ReportError(u"first"); }).join();
        std::thread([&] { app.ReportError(u"second"); }).join();
        QVERIFY(app.ErrorDialog() == nullptr);

        // The third arrives while a modal dialog runs its own loop.
        QString seenDuringModal;
        QMessageBox modal(QMessageBox::Information, QStringLiteral("Zarn Vantor"), QStringLiteral("modal"),
                          QMessageBox::Ok, &player.Frame());
        // Runs once modal.exec() has started its loop. The wait inside handles events too, so the
        // error dialog has to appear while the modal box is still open. Its text is copied before
        // the box closes, to show that the errors did not wait for that.
        QTimer::singleShot(0, &modal, [&] {
            std::thread([&] { app.ReportError(u"third"); }).join();
            QTRY_VERIFY_WITH_TIMEOUT(app.ErrorDialog() && app.ErrorDialog()->GetErrors().contains("third"), kWait);
            seenDuringModal = app.ErrorDialog()->GetErrors();
            modal.close();
        });
        modal.exec();
        QCOMPARE(seenDuringModal, QStringLiteral("first\r\nsecond\r\nthird"));
        QVERIFY(app.ErrorDialog()->isVisible());
        // One more round of events would bring up a report still in the queue; the text must stay
        // as it was, with no error shown twice.
        QCoreApplication::processEvents();
        QCOMPARE(app.ErrorDialog()->GetErrors(), QStringLiteral("first\r\nsecond\r\nthird"));
    }

    void frameShowsTimesTitleAndLoadProgress()
    {
        Player player;
        QVERIFY(player.Start());
        CMainFrame& frame = player.Frame();
        COrvaneView& view = player.View();
        ListEntries(view, {Entry(u"one.wav", u"", 61), Entry(u"two.wav", u"Song", 30), Entry(u"three.wav", u"", 0)});
        {
            // The list is shared with the play thread, so the entry is changed under its lock. The
            // rows are not touched; the frame learns of the change from the message below.
            PlaylistLock lock;
            g_Playlist[2].nLength = 1;  // 1/75 s counts as a second
        }
        frame.PostToMainWindow(WM_APP_PLAYLIST_CHANGED, 0, 0);
        // 61 + 30 + 1 = 92 s, with the last entry's 1/75 s rounded up.
        QTRY_COMPARE_WITH_TIMEOUT(view.GetTimeText(), QStringLiteral("0:00:00 / 0:01:32"), kWait);

        SetPlayPosition(1);
        // The record travels as a pointer in wParam and is read when the message is handled, so it
        // is made with new and not freed here.
        frame.PostToMainWindow(WM_APP_PLAY_STARTED, reinterpret_cast<uintptr_t>(new TrackStartedInfo{30, 1, 0}), 0);
        frame.PostToMainWindow(WM_APP_POSITION, 10, 0);
        // The time text counts through the list: the 61 s of entry 0 and 10 s into entry 1 make 71
        // s.
        QTRY_COMPARE_WITH_TIMEOUT(view.GetTimeText(), QStringLiteral("0:01:11 / 0:01:32"), kWait);
        QCOMPARE(frame.windowTitle(), QStringLiteral("Song - Zarn Vantor"));
        // The display and the seek bar show the place in the track itself, 10 s, and not the 71 s
        // of the list.
        QCOMPARE(view.Lcd().GetTimeCells(), (std::array<int, 8>{-1, -1, -1, 0, 0, 10, 1, 0}));
        QCOMPARE(view.SeekBar().GetPos(), 10);
        QCOMPARE(view.Lcd().GetLitFormatIndex(), 0);  // WAVE

        // A load shows the progress bar, disables the seek bar and puts its percentage before the
        // title. The end of the load has to undo all three.
        frame.PostToMainWindow(WM_APP_LOAD_PROGRESS, 1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(view.Progress().isVisible(), kWait);
        QCOMPARE(view.Progress().value(), 1);
        QVERIFY(!view.SeekBar().isEnabled());
        QCOMPARE(frame.windowTitle(), QStringLiteral("[Loading 1%...] Song - Zarn Vantor"));
        frame.PostToMainWindow(WM_APP_LOAD_PROGRESS, 101, 0);
        frame.PostToMainWindow(WM_APP_LOAD_PROGRESS, 100, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!view.Progress().isVisible(), kWait);
        QVERIFY(view.SeekBar().isEnabled());
        QCOMPARE(frame.windowTitle(), QStringLiteral("Song - Zarn Vantor"));

        // An entry without a title shows its file name.
        SetPlayPosition(0);
        frame.PostToMainWindow(WM_APP_PLAY_STARTED, reinterpret_cast<uintptr_t>(new TrackStartedInfo{61, 0, 0}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(frame.windowTitle(), QStringLiteral("one.wav - Zarn Vantor"), kWait);

        frame.PostToMainWindow(WM_APP_PLAY_STOPPED, 1, 0);
        QTRY_COMPARE_WITH_TIMEOUT(frame.windowTitle(), QStringLiteral("Zarn Vantor"), kWait);
        // Stopping sets the elapsed time back to zero but keeps the total, which belongs to the
        // list and not to the track.
        QCOMPARE(view.GetTimeText(), QStringLiteral("0:00:00 / 0:01:32"));
        QCOMPARE(view.Lcd().GetLitFormatIndex(), -1);
    }

    void viewShowsThePlayThreadsState()
    {
        Player player;
        QVERIFY(player.Start());
        CMainFrame& frame = player.Frame();
        COrvaneView& view = player.View();
        CMainMenu& menu = frame.Menu();
        ListEntries(view, {Entry(u"a.wav", u"A", 5), Entry(u"b.wav", u"B", 5), Entry(u"c.wav", u"C", 5)});
        // Selected now for the checks after the loop: the steps must leave this row's selection
        // alone.
        view.Playlist().SetItemSelected(2, true);

        struct Step {
            uint32_t message;
            uintptr_t wParam;
            int userFlag;
            int rowImage;     // of row 1
            bool play, stop, pause;
            int playLamp, pauseLamp;
            bool configure, open, seekBar;
        };
        // Row image 1 means playing, 2 paused and 0 neither. In a pause the play item stays
        // checked beside the pause item, while the lamps change over. Configure and open are
        // enabled only when stopped, the seek bar only when not. The second pause is there so that
        // the stop comes from a paused track.
        const Step steps[] = {
            {WM_APP_PLAY_STARTED, 1, 0, 1, true, false, false, 1, 0, false, false, true},
            {WM_APP_PLAY_STATE, 0, 0, 2, true, false, true, 0, 1, false, false, true},
            {WM_APP_PLAY_STATE, 1, 0, 1, true, false, false, 1, 0, false, false, true},
            {WM_APP_PLAY_STATE, 0, 0, 2, true, false, true, 0, 1, false, false, true},
            {WM_APP_PLAY_STOPPED, 1, 0, 0, false, true, false, 0, 0, true, true, false},
        };
        SetPlayPosition(1);
        for (const Step& s : steps) {
            // A start needs a record of its own each time, so the table's wParam is used for the
            // other messages only.
            const uintptr_t w =
                s.message == WM_APP_PLAY_STARTED ? reinterpret_cast<uintptr_t>(new TrackStartedInfo{5, 1, 0}) : s.wParam;
            frame.PostToMainWindow(s.message, w, 0);
            // The wait works because the image differs from one step to the next: 0, then 1, 2, 1,
            // 2, 0. A new step that kept the image would pass here before its message was handled,
            // and the compares below would see the old state.
            QTRY_COMPARE_WITH_TIMEOUT(view.Playlist().GetItemImage(1), s.rowImage, kWait);
            QCOMPARE(menu.IsChecked(ID_PLAYBACK_PLAY), s.play);
            QCOMPARE(menu.IsChecked(ID_PLAYBACK_STOP), s.stop);
            QCOMPARE(menu.IsChecked(ID_PLAYBACK_PAUSE), s.pause);
            QCOMPARE(view.Lamp(0).GetState(), s.playLamp);
            QCOMPARE(view.Lamp(1).GetState(), s.pauseLamp);
            QCOMPARE(menu.IsPopupEnabled(MENU_POS_CONFIGURE), s.configure);
            QCOMPARE(menu.IsEnabled(ID_FILE_OPEN), s.open);
            // Shuffle has no column of its own: it is enabled and disabled together with open.
            QCOMPARE(menu.IsEnabled(ID_PLAYBACK_SHUFFLE), s.open);
            QCOMPARE(view.SeekBar().isEnabled(), s.seekBar);
        }
        // A track the play thread went on to keeps the selection; one the
        // listener asked for clears it.
        QVERIFY(view.Playlist().IsItemSelected(2));
        SetPlayPosition(0);
        // The record's last field is 1 here and 0 in the steps above; that is what marks a track
        // the listener asked for.
        frame.PostToMainWindow(WM_APP_PLAY_STARTED, reinterpret_cast<uintptr_t>(new TrackStartedInfo{5, 0, 1}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(view.Playlist().GetItemImage(0), 1, kWait);
        QCOMPARE(view.Playlist().GetSelectedCount(), 0);
        QCOMPARE(view.PlayingRow(), 0);
    }

    void aThumbHeldAcrossATrackStartKeepsItsPlaceAndTheReleaseSeeksThereInTheNewTrack()
    {
        // Outlives the player, whose closing posts too.
        std::vector<uintptr_t> seeks;
        Player player;
        QVERIFY(player.Start());
        CMainFrame& frame = player.Frame();
        COrvaneView& view = player.View();
        CSeekbarSliderCtrl& bar = view.SeekBar();
        ListEntries(view, {Entry(u"a.wav", u"A", 240), Entry(u"b.wav", u"B", 120)});
        // The observer sees what is sent to the play thread. Only seeks are kept, so other
        // messages do not upset the count below.
        view.SetPlayThreadMessageObserver([&](uint32_t m, uintptr_t w, intptr_t, int) {
            if (m == WM_APP_SEEK)
                seeks.push_back(w);
        });

        SetPlayPosition(0);
        frame.PostToMainWindow(WM_APP_PLAY_STARTED, reinterpret_cast<uintptr_t>(new TrackStartedInfo{240, 0, 0}), 0);
        frame.PostToMainWindow(WM_APP_POSITION, 200, 0);
        QTRY_COMPARE_WITH_TIMEOUT(bar.GetPos(), 200, kWait);
        QVERIFY(bar.isEnabled());

        // The button goes down on the thumb, 40 s before the end, and stays down.
        const QRect thumb = bar.GetThumbRect();
        // The middle of the thumb, at a height inside the bar. A press there takes hold of the
        // thumb without moving it, so the position stays 200.
        const QPoint onThumb(thumb.x() + thumb.width() / 2, 17);
        QTest::mousePress(&bar, Qt::LeftButton, {}, onThumb);
        QVERIFY(view.SeekHelper().IsTracking());
        QCOMPARE(bar.GetPos(), 200);

        // The next track starts under the held button, and reports its first second.
        SetPlayPosition(1);
        frame.PostToMainWindow(WM_APP_PLAY_STARTED, reinterpret_cast<uintptr_t>(new TrackStartedInfo{120, 1, 0}), 0);
        frame.PostToMainWindow(WM_APP_POSITION, 1, 0);
        QTRY_COMPARE_WITH_TIMEOUT(view.PlayingRow(), 1, kWait);
        // The first track's 240 s and 1 s of the new one make 0:04:01, so the time text follows
        // the new track while the thumb does not. Only the elapsed part is compared.
        QTRY_COMPARE_WITH_TIMEOUT(view.GetTimeText().left(7), QStringLiteral("0:04:01"), kWait);
        QCOMPARE(bar.GetRangeMax(), 120);
        // The thumb stays under the button, at the same share of the new track.
        QCOMPARE(bar.GetThumbRect(), thumb);
        // The thumb stood at 200 of 240, which is 100 of 120. Keeping the old value would put it
        // past the new track's end.
        QCOMPARE(bar.GetPos(), 100);

        // Let go without moving: the new track goes on from the thumb's
        // place, not from its start again.
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, onThumb);
        QTRY_COMPARE_WITH_TIMEOUT(seeks.size(), size_t{1}, kWait);
        // The seek carries seconds of the new track. Counting the messages first makes sure that
        // the release sent a single one.
        QCOMPARE(seeks.front(), uintptr_t{100});
        QCOMPARE(bar.GetPos(), 100);
        QVERIFY(!view.SeekHelper().IsTracking());
    }

    void propertiesShowTheOneSelectedEntry()
    {
        Player player;
        QVERIFY(player.Start());
        COrvaneView& view = player.View();
        ListEntries(view, {Entry(u"a.wav", u"Alpha", 5), Entry(u"b.wav", u"", 5), Entry(u"c.wav", u"Gamma", 5)});
        CDlgProperty& dialog = *view.PropertyDialog();

        // Nothing is selected yet, so the command must not open the dialog.
        view.OnCommand(ID_POPUP_PROPERTIES);
        QVERIFY(!dialog.isVisible());

        view.Playlist().SetItemSelected(1, true);
        view.OnCommand(ID_POPUP_PROPERTIES);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.m_stcFileName.GetWindowText(), QStringLiteral("b.wav"));
        // The title stays empty here; the file name stands in for a missing title in the window's
        // title, not in this dialog.
        QCOMPARE(dialog.m_stcTitle.GetWindowText(), QString());
        QCOMPARE(dialog.m_stcArtist.GetWindowText(), QStringLiteral("Halden Quartet"));

        // With rows 1 and 2 both selected the command does nothing, and the open dialog goes on
        // showing row 1. Once row 1 is deselected, the same command fills it with row 2.
        view.Playlist().SetItemSelected(2, true);
        view.OnCommand(ID_POPUP_PROPERTIES);
        QCOMPARE(dialog.m_stcFileName.GetWindowText(), QStringLiteral("b.wav"));
        view.Playlist().SetItemSelected(1, false);
        view.OnCommand(ID_POPUP_PROPERTIES);
        QCOMPARE(dialog.m_stcTitle.GetWindowText(), QStringLiteral("Gamma"));
    }

    void closingWhileATrackPlaysEndsThePlayThreadAndReleasesTheDevice()
    {
        Player started;
        // Thirty seconds are meant to outlast the test, so that closing meets a track still
        // playing and not one that has ended by itself.
        const std::filesystem::path file = started.WriteDsf("long.dsf", "Long", "Halden Quartet", 30);
        started.SetFiles({QString::fromStdString(file.string())});
        QVERIFY(started.Start());
        CMainFrame& frame = started.Frame();
        std::shared_ptr<testsupport::CaptureDriver> driver = started.Driver();

        started.View().OnCommand(ID_PLAYBACK_PLAY);
        QTRY_VERIFY_WITH_TIMEOUT(frame.m_bPlaying, kWait);
        // More than four buffer switches show that sound is really moving, not just that the
        // driver was started.
        QVERIFY(driver->WaitUntil([&] { return driver->Running() && driver->Switches() > 4; }));
        QCOMPARE(frame.windowTitle(), QStringLiteral("Long - Zarn Vantor"));
        QCOMPARE(started.View().Playlist().GetItemImage(0), 1);
        QTRY_VERIFY_WITH_TIMEOUT(frame.m_nElapsedSeconds >= 1, kWait);
        QVERIFY(frame.grab().toImage().save(QStringLiteral(ZV_SHOT_DIR "/window-playing.png")));

        // The place is looked for in the settings file at the end, which shows that closing saves
        // it.
        frame.move(40, 30);
        // The changed list is not saved.
        QString prompt;
        // Set up before close(), which opens the prompt and returns only after the answer.
        AnswerNextMessageBox(&frame, &prompt, QMessageBox::No);
        QVERIFY(frame.close());
        QCOMPARE(prompt, QStringLiteral("Playlist has been changed.\nDo you want to save?"));
        // Compared without waiting: the thread must be gone and the device given back by the time
        // close() returns, not some time later.
        QVERIFY(started.View().PlayThread() == nullptr);
        QVERIFY(!driver->Running());
        QVERIFY(!driver->BuffersCreated());
        // As many releases as drivers made: a missing one would leak a driver, an extra one would
        // release it twice.
        QCOMPARE(driver->CountCalls("release"), size_t(driver->DriversMade()));
        const std::string config = started.ConfigText();
        QVERIFY(config.find("X=40") != std::string::npos);
        QVERIFY(config.find("Y=30") != std::string::npos);
    }

    void commandsPostTheirMessagesWithTheBusyFlag()
    {
        struct Posted {
            uint32_t message;
            uintptr_t wParam;
            intptr_t lParam;
            int busy;
            // Compares all four fields, so the vectors below match only if number, parameters,
            // flag and order all agree.
            bool operator==(const Posted&) const = default;
        };
        // Outlives the player, whose closing posts too.
        std::vector<Posted> posted;
        Player player;
        QVERIFY(player.Start());
        COrvaneView& view = player.View();
        CThrAudioPlay& thread = *view.PlayThread();
        ListEntries(view, {Entry(u"a.wav", u"A", 5), Entry(u"b.wav", u"B", 5), Entry(u"c.wav", u"C", 5)});
        view.SetPlayThreadMessageObserver(
            [&](uint32_t m, uintptr_t w, intptr_t l, int busy) { posted.push_back({m, w, l, busy}); });
        using List = std::vector<Posted>;
        // The last number is the busy flag as the observer got it. Play, next, previous and seek
        // are sent with it set; stop, shuffle and repeat leave it clear. The cases share one
        // player and run in this order, so each starts from the modes that the one before has
        // left.
        const struct {
            const char* name;
            std::function<void()> command;
            List expected;
        } cases[] = {
            {"stop", [&] { view.OnCommand(ID_PLAYBACK_STOP); }, List{{WM_APP_STOP, 1, 0, 0}}},
            {"pause while stopped", [&] { view.OnCommand(ID_PLAYBACK_PAUSE); }, List{}},
            {"play", [&] { view.OnCommand(ID_PLAYBACK_PLAY); }, List{{WM_APP_PLAY, 0, 1, 1}}},
            {"next", [&] { view.OnCommand(ID_PLAYBACK_NEXT); }, List{{WM_APP_NEXT, 1, 0, 1}}},
            {"previous", [&] { view.OnCommand(ID_PLAYBACK_PREVIOUS); }, List{{WM_APP_PREV, 1, 0, 1}}},
            {"shuffle twice",
             [&] {
                 // Shuffle is a switch: the first command turns it on (1), the second off (0), so
                 // the later cases start without it.
                 view.OnCommand(ID_PLAYBACK_SHUFFLE);
                 view.OnCommand(ID_PLAYBACK_SHUFFLE);
             },
             List{{WM_APP_SHUFFLE, 1, 0, 0}, {WM_APP_SHUFFLE, 0, 0, 0}}},
            {"repeat title twice",
             [&] {
                 // Choosing the mode already set sends nothing, so two commands give one message.
                 // The next case starts from this mode, and both of its commands are real changes.
                 view.OnCommand(ID_ORDER_REPEATTITLE);
                 view.OnCommand(ID_ORDER_REPEATTITLE);
             },
             List{{WM_APP_REPEAT, REPEAT_TITLE, 0, 0}}},
            {"repeat list, then default",
             [&] {
                 view.OnCommand(ID_ORDER_REPEATPLAYLIST);
                 view.OnCommand(ID_ORDER_DEFAULT);
             },
             List{{WM_APP_REPEAT, REPEAT_PLAYLIST, 0, 0}, {WM_APP_REPEAT, REPEAT_OFF, 0, 0}}},
            {"double click", [&] { emit view.Playlist().ItemDoubleClicked(2); }, List{{WM_APP_PLAY, 2, 1, 1}}},
            {"double click beside the rows", [&] { emit view.Playlist().ItemDoubleClicked(-1); }, List{}},
            {"play and double click while busy",
             [&] {
                 // The flag is set by hand to stand for a play thread at work. It must be cleared
                 // again, or the wait before the next case would run out.
                 thread.m_bBusy = 1;
                 view.OnCommand(ID_PLAYBACK_PLAY);
                 emit view.Playlist().ItemDoubleClicked(1);
                 view.OnCommand(ID_POPUP_PLAY);
                 thread.m_bBusy = 0;
             },
             List{}},
            {"context play of the highest selected row",
             [&] {
                 // Rows 0 and 1 are both selected, and the message must name row 1.
                 view.Playlist().SetItemSelected(0, true);
                 view.Playlist().SetItemSelected(1, true);
                 view.OnCommand(ID_POPUP_PLAY);
             },
             List{{WM_APP_PLAY, 1, 1, 1}}},
            {"seek at 95 s",
             [&] {
                 // Dragging to 95 sends nothing by itself; the end of the drag sends the one seek.
                 // It comes after the calls have returned, hence the wait.
                 view.SeekHelper().ProcessHScroll(SB_THUMBTRACK, 95, nullptr);
                 view.SeekHelper().ProcessHScroll(SB_THUMBPOSITION, 95, nullptr);
                 QTRY_VERIFY_WITH_TIMEOUT(!posted.empty(), kWait);
             },
             List{{WM_APP_SEEK, 95, 0, 1}}},
        };
        for (const auto& c : cases) {
            // Each command on a settled thread: the flag is clear before it.
            QTRY_COMPARE_WITH_TIMEOUT(thread.m_bBusy.load(), 0, kWait);
            // Cleared only once the thread has settled, so that nothing left over from the last
            // case counts for this one.
            posted.clear();
            c.command();
            QVERIFY2(posted == c.expected, c.name);
        }
    }

    void aLaterStartTellsTheRunningPlayerAndEnds()
    {
        testsupport::TempDir dir;
        const QString folder = QString::fromStdString(dir.Path().string());
        // The folder and the name together say which player is meant, so the second object must be
        // given the same pair to meet the first.
        CSingleInstance first(folder, QStringLiteral("ZarnVantorWnd"));
        QCOMPARE(first.Acquire(), CSingleInstance::Outcome::First);
        // The spy must listen before the second start, whose Acquire is what sends the request.
        // The signal then comes through the event loop, so it is waited for.
        QSignalSpy raised(&first, &CSingleInstance::activationRequested);
        CSingleInstance second(folder, QStringLiteral("ZarnVantorWnd"));
        QCOMPARE(second.Acquire(), CSingleInstance::Outcome::AnotherRuns);
        QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, kWait);
    }

    void aLockLeftByACrashDoesNotBlockAndNoLockIsNoOtherPlayer()
    {
        testsupport::TempDir dir;
        char host[256] = {};
        // One byte is held back, so the zeroed array ends the name even if it fills the rest.
        gethostname(host, sizeof host - 1);
        // A process number no process has.
        std::ofstream(dir / "ZarnVantorWnd.lock") << "2147483646\nzarn-vantor\n" << host << "\n";
        CSingleInstance afterCrash(QString::fromStdString(dir.Path().string()), QStringLiteral("ZarnVantorWnd"));
        QCOMPARE(afterCrash.Acquire(), CSingleInstance::Outcome::First);

        // No folder can be made below a plain file, so the lock cannot be created. That must be
        // told apart from another player running, or such a user could never start the program.
        std::ofstream(dir / "file") << "not a folder";
        CSingleInstance noLock(QString::fromStdString((dir / "file" / "run").string()), QStringLiteral("ZarnVantorWnd"));
        QCOMPARE(noLock.Acquire(), CSingleInstance::Outcome::LockUnavailable);
    }

    void aSecondProgramEndsWithoutTouchingTheSettings()
    {
        testsupport::TempDir dir;
        std::filesystem::create_directories(dir / "run");
        // The XDG rules want a runtime folder that only its owner can open.
        std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
        const std::filesystem::path config = dir / "config" / "Zarn" / "Zarn Vantor" / "config.ini";
        std::filesystem::create_directories(config.parent_path());
        std::ofstream(config) << "[Config]\nDevice=Nothing Here\n";
        std::ofstream(dir / "drivers.ini") << "";
        // Taken before either program starts, so the check below also fails if the first one has
        // written the file by then.
        const auto written = std::filesystem::last_write_time(config);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The programs run without a display, and the variables after this keep them off the
        // user's own settings, runtime folder and driver list.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((dir / "config").string()));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((dir / "run").string()));
        env.insert(QStringLiteral("ASIO_DRIVER_LIST"), QString::fromStdString((dir / "drivers.ini").string()));
        const QString program = QStringLiteral(ZV_BIN_DIR "/zarn-vantor");
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program, {});
        QVERIFY(first.waitForStarted(kWait));
        // The first program must have shown that it is running before the second starts; otherwise
        // the second could become the first and never end.
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(dir / "run" / "ZarnVantorWnd"), kWait);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(program, {});
        QVERIFY(second.waitForFinished(kWait));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The second ends by itself with code 0, as a start that did its job, and must not take
        // the first down with it.
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(std::filesystem::last_write_time(config) == written);
        QCOMPARE(testsupport::ReadFileBytes(config).size(), std::string("[Config]\nDevice=Nothing Here\n").size());
        // Killed and not closed, as the test needs nothing more from it; waiting for its end keeps
        // the folder in place until it is gone.
        first.kill();
        first.waitForFinished(kWait);
    }
};

// Makes the QApplication that the widgets need. The moc file is included after it because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(AppWindowTest)
#include "AppWindowTest.moc"
