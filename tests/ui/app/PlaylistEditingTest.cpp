// The main view's play-list editing, in a player started in this process on
// capture drivers: drops, moves, removing, the File commands and the texts
// of a row. After every edit row i of the list shows entry i of the store.

#include <QtTest/QtTest>

#include <QApplication>
#include <QMessageBox>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "core/globals/CoreSettings.h"
#include "core/messages/AppMessages.h"
#include "core/playlist/PlaylistStore.h"
#include "core/plugin/PluginRegistry.h"
#include "plugins/common/PlayerPluginIF.h"
#include "tests/support/WaveWriter.h"
#include "tests/ui/app/PlayerFixture.h"
#include "ui/commands/CommandIds.h"
#include "ui/commands/MainMenu.h"
#include "ui/dialogs/DlgErrorNotify.h"
#include "ui/frame/MainFrame.h"
#include "ui/playlist/ExListCtrl.h"
#include "ui/view/OrvaneView.h"
#include "ui/view/PlaylistRowText.h"

using apptest::Player;

namespace {

// Drives whole players through the play-list commands and list signals and checks what the user
// would see. Most tests start a Player, write small audio files into its folder, fill the list,
// then send a menu command or emit a list signal, and compare the rows with the global store.
// UseChooser stands in for the file dialogs and MessageBoxAnswerer for the user at message boxes,
// so no step waits for a person. Results that come from another thread or through the error window
// are polled for, at most kWait milliseconds, and a wait ends as soon as its condition holds.
constexpr int kWait = 20000;
// Compared with the box's text by equality, so the line break and the wording have to match the
// program's prompt exactly.
const QString kSavePrompt = QStringLiteral("Playlist has been changed.\nDo you want to save?");

// Goes through a narrow string that Qt reads as UTF-8, the reverse of the toStdString in InFolder,
// so names with umlauts survive the round trip.
QString Path(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// The player's folder holds WAVE files of 1, 2 and 3 seconds, the numbered
// tracks and a cue sheet of three tracks over a 3-second file.
void WriteFixtures(const Player& player)
{
    const testsupport::TempDir& dir = player.Folder();
    dir.Write("Alder.wav", testsupport::MakeSilentWave(1));
    dir.Write("Birch.wav", testsupport::MakeSilentWave(2));
    dir.Write("Cedar.wav", testsupport::MakeSilentWave(3));
    // These three names differ in letter case and in the number of digits on purpose. Plain byte
    // order would give "Track 10", "Track 9", "track 1"; sorting by value without regard to case
    // gives 1, 9, 10.
    dir.Write("track 1.wav", testsupport::MakeSilentWave(1));
    dir.Write("Track 9.wav", testsupport::MakeSilentWave(1));
    dir.Write("Track 10.wav", testsupport::MakeSilentWave(1));
    dir.Write("album.wav", testsupport::MakeSilentWave(3));
    // The temporary stream closes at the end of the statement, so the sheet is complete on disk
    // before anyone reads it. Index times are minutes, seconds and frames: the tracks start at 0,
    // 1 and 2 seconds and last one second each.
    std::ofstream(dir / "album.cue") << "PERFORMER \"Mira Solberg\"\r\n"
                                        "FILE \"album.wav\" WAVE\r\n"
                                        "  TRACK 01 AUDIO\r\n    TITLE \"Morning\"\r\n    INDEX 01 00:00:00\r\n"
                                        "  TRACK 02 AUDIO\r\n    TITLE \"Noon\"\r\n    INDEX 01 00:01:00\r\n"
                                        "  TRACK 03 AUDIO\r\n    TITLE \"Evening\"\r\n    INDEX 01 00:02:00\r\n";
}

// Only builds paths, in the order given. The files need not exist, which lets tests name missing
// files the same way.
QStringList InFolder(const Player& player, const QStringList& names)
{
    QStringList paths;
    for (const QString& name : names)
        paths << Path(player.Folder() / name.toStdString());
    return paths;
}

// Lists entries in the store and as rows (the list is not marked changed).
void ListEntries(COrvaneView& view, const QStringList& titles)
{
    // The paths under /music are never opened here; the entries are made by hand, which spares
    // tests about order and selection from writing audio files.
    for (const QString& title : titles) {
        TrackInfo t;
        t.strPath = u"/music/" + title.toStdU16String() + u".wav";
        t.strDisplayName = title.toStdU16String() + u".wav";
        t.strTitle = title.toStdU16String();
        t.strArtist = u"Halden Quartet";
        t.nSourceType = SOURCE_WAVE;
        // Lengths count 75ths of a second, so 75 * 5 is 375 and shows as 0:05.
        t.nLength = 75 * 5;
        // The row count is taken before either insert and used for both, so each entry is appended
        // at the same index in the view and in the store.
        const int row = view.Playlist().GetItemCount();
        view.InsertPlaylistRow(t, row);
        InsertPlaylistEntry(t, row);
    }
}

// Column 2 holds the title; columns 1 and 3, read by RowTexts, hold the artist and the duration.
QStringList RowTitles(CExListCtrl& list)
{
    QStringList titles;
    for (int row = 0; row < list.GetItemCount(); ++row)
        titles << list.GetItemText(row, 2);
    return titles;
}

// Artist, title and duration of each row, and of each entry of the store.
QStringList RowTexts(CExListCtrl& list)
{
    QStringList texts;
    for (int row = 0; row < list.GetItemCount(); ++row)
        texts << list.GetItemText(row, 1) + " | " + list.GetItemText(row, 2) + " | " + list.GetItemText(row, 3);
    return texts;
}

QStringList EntryTexts()
{
    // Held until the function returns, so the store cannot change under another holder of the lock
    // while it is walked. The result is built in the same "artist | title | duration" form as
    // RowTexts, which is what lets COMPARE_LIST set the two side by side.
    PlaylistLock lock;
    QStringList texts;
    for (const TrackInfo& entry : g_Playlist)
        texts << QString::fromStdU16String(entry.strArtist) + " | " + TitleText(entry) + " | " +
                     DurationText(entry.nLength);
    return texts;
}

// Copied into a QList so that it can be compared directly with the expected lists in the tests'
// data.
QList<int> SelectedRows(CExListCtrl& list)
{
    QList<int> rows;
    for (int row : list.GetSelectedRows())
        rows << row;
    return rows;
}

// The tests expect image 1 on the playing row, 2 on a paused one and 0 on all others.
QList<int> RowImages(CExListCtrl& list)
{
    QList<int> images;
    for (int row = 0; row < list.GetItemCount(); ++row)
        images << list.GetItemImage(row);
    return images;
}

// Sets the state of every row, not just the named ones, so an earlier selection is cleared. An
// empty list of rows deselects everything.
void Select(CExListCtrl& list, const QList<int>& rows)
{
    for (int row = 0; row < list.GetItemCount(); ++row)
        list.SetItemSelected(row, rows.contains(row));
}

// Reads the setting held in memory. Whether it also reached the settings file is a separate check,
// made through ConfigText.
QString RememberedFile(Player& player)
{
    return QString::fromStdU16String(player.App().GetConfig()->m_File.value);
}

// The rows show these titles and row i shows entry i of the store.
#define COMPARE_LIST(view, titles)                                   \
    do {                                                             \
        QCOMPARE(RowTitles((view).Playlist()), QStringList(titles)); \
        QCOMPARE(RowTexts((view).Playlist()), EntryTexts());         \
    } while (false)

// What the file dialogs answer, and how they were called.
struct ChooserScript {
    // The answers start out empty, and an empty answer stands for a cancelled dialog.
    QStringList files;
    QString playlist;
    QString savePath;
    std::u16string drive;
    // The counters go up on each call whatever the answer is, so a test can also show that a
    // dialog was opened and then cancelled, or never opened.
    int openFilesCalls = 0;
    int openPlaylistCalls = 0;
    int saveCalls = 0;
    QString openTitle;
    QString filter;
    QString saveInitialPath;
};

std::shared_ptr<ChooserScript> UseChooser(COrvaneView& view)
{
    // The script is shared: each callback holds its own reference, so it lives as long as the view
    // keeps the chooser, and a test can change the answers between commands after the chooser has
    // been moved into the view.
    auto script = std::make_shared<ChooserScript>();
    CFileChooser chooser;
    chooser.openFiles = [script](QWidget*, const QString& title, const QString& filter) {
        ++script->openFilesCalls;
        script->openTitle = title;
        script->filter = filter;
        return script->files;
    };
    chooser.openPlaylist = [script](QWidget*, const QString&) {
        ++script->openPlaylistCalls;
        return script->playlist;
    };
    chooser.savePlaylist = [script](QWidget*, const QString&, const QString& initialPath) {
        ++script->saveCalls;
        script->saveInitialPath = initialPath;
        return script->savePath;
    };
    chooser.chooseCdDrive = [script](QWidget*) { return script->drive; };
    view.SetFileChooser(std::move(chooser));
    return script;
}

// The ways files come to the list, as rows of a test's data.
void AddListingWays()
{
    // The column name and the strings must stay as the tests fetch them and as ListAfterStart
    // compares them. A way it does not know would list nothing, just as "command line" does.
    QTest::addColumn<QString>("way");
    QTest::newRow("command line") << "command line";
    QTest::newRow("Open") << "Open";
    QTest::newRow("Add file") << "Add file";
    QTest::newRow("dropped") << "dropped";
}

// Lists the paths the way named once the player runs: chosen in Open or in
// Add file, over an earlier entry, or dropped. From the command line they
// were given before the start.
void ListAfterStart(COrvaneView& view, const QString& way, const QStringList& paths)
{
    // The script is in place before any command runs, since Open and Add file ask the chooser at
    // once. For the command line nothing more happens here.
    auto chooser = UseChooser(view);
    chooser->files = paths;
    if (way == "Open") {
        // The earlier entry shows the difference between the two commands: Open must drop it, Add
        // file must keep it as the first row. ListEntries leaves the list unmarked as changed, as
        // nothing here would answer a save question.
        ListEntries(view, {"earlier"});
        view.OnCommand(ID_FILE_OPEN);
    } else if (way == "Add file") {
        ListEntries(view, {"earlier"});
        view.OnCommand(ID_FILE_ADDFILE);
    } else if (way == "dropped") {
        // The point lies below the few rows these tests have, so the files are appended rather
        // than put before a row.
        emit view.Playlist().FilesDropped(paths, QPoint(5, 400));
    }
}

// While it lives, answers every message box of the program with the button
// and keeps the texts asked.
class MessageBoxAnswerer {
public:
    // Must be alive before the command that opens the box, because that command blocks in the
    // box's own event loop until it is answered. The timer fires inside that loop, and that is how
    // the answer gets in.
    explicit MessageBoxAnswerer(QMessageBox::StandardButton button)
    {
        m_timer.setInterval(5);
        // The timer is also the context object, so the connection ends with it. The lambda uses
        // this, so the answerer has to stay where it was made.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Another modal window, or a box not shown yet, is left for a later tick.
            if (box == nullptr || !box->isVisible())
                return;
            // Kept before answering, because the click closes the box. One box thus gives one
            // text, and tests can compare the whole list to show that no further question was
            // asked.
            m_texts << box->text();
            // A box without the wanted button is rejected instead, so the test goes on and fails
            // on its comparisons rather than hanging in the box.
            if (QAbstractButton* answer = box->button(button))
                answer->click();
            else
                box->reject();
        });
        m_timer.start();
    }
    const QStringList& Texts() const { return m_texts; }

private:
    QTimer m_timer;
    QStringList m_texts;
};


// Names of a type the player plays that give no entry, each with the reason
// the error window gives: damaged, not what its extension says, empty,
// missing, a folder and a FIFO so named. The player passes over a name of
// another type without a word.
struct Unlistable {
    // The name is relative to the player's folder; the reason must be the report's wording, since
    // ReasonLines pastes it in unchanged.
    QString name;
    QString reason;
};

QList<Unlistable> WriteUnlistable(const Player& player)
{
    const testsupport::TempDir& dir = player.Folder();
    // The bytes follow a formula, so the file is the same on every run. Multiplication comes
    // before the shift and the cast keeps the low byte: for i = 1, 7919 >> 3 is 989, stored as
    // 221. The first byte is 0, so the file does not begin like a DSF file.
    std::vector<uint8_t> noise(6000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
    dir.Write("damaged.dsf", noise);
    std::ofstream(dir / "letter.wav") << "Dear listener, this is no sound.";
    // No bytes at all, which has its own reason, "empty", apart from unreadable content.
    dir.Write("nothing.flac", {});
    // The FIFO made next needs care: opening one for reading normally blocks until someone opens
    // it for writing, and nothing here does. Listing it must come to a reason without such a wait.
    std::filesystem::create_directory(dir / "folder.dff");
    ::mkfifo((dir / "pipe.mp3").c_str(), 0600);
    // Written but left out of the returned list, as no report may mention it. Tests add the name
    // themselves.
    std::ofstream(dir / "notes.txt") << "not a type the player plays";
    const QString notReadable = QStringLiteral("not a file the player can read");
    // The order and the number of entries matter to the callers: one test splits the names after
    // the third and expects a report on 6 files. "gone.mp3" is deliberately never created.
    return {{"damaged.dsf", notReadable},
            {"letter.wav", notReadable},
            {"nothing.flac", QStringLiteral("empty")},
            {"gone.mp3", QStringLiteral("cannot be opened (No such file or directory)")},
            {"folder.dff", QStringLiteral("a folder")},
            {"pipe.mp3", notReadable}};
}

QStringList Names(const QList<Unlistable>& unlistable)
{
    QStringList names;
    for (const Unlistable& u : unlistable)
        names << u.name;
    return names;
}

// The texts the error window collected, one a report (a report may hold
// several lines).
QStringList Reports(Player& player)
{
    // Lets posted reports reach the window first. The window may not exist until something has
    // been reported, so null counts as no reports.
    QCoreApplication::processEvents();
    CDlgErrorNotify* dialog = player.App().ErrorDialog();
    if (dialog == nullptr || dialog->GetErrors().isEmpty())
        return {};
    // Reports are parted by CR LF while the lines inside one are parted by LF alone, so a report
    // of several lines stays one element and can be counted as one.
    return dialog->GetErrors().split(QStringLiteral("\r\n"));
}

// Waits for a report holding every one of the texts.
bool WaitForReport(Player& player, const QStringList& texts)
{
    // Each poll reads the reports afresh. All texts must stand in the same report: two reports
    // holding half each do not satisfy it. Returns false once the time is up.
    return QTest::qWaitFor(
        [&] {
            for (const QString& report : Reports(player)) {
                const bool all = std::all_of(texts.begin(), texts.end(),
                                             [&](const QString& text) { return report.contains(text); });
                if (all)
                    return true;
            }
            return false;
        },
        kWait);
}

// The report's line of each name: its path and reason.
QStringList ReasonLines(const Player& player, const QList<Unlistable>& unlistable)
{
    QStringList lines;
    // The leading line break and indent are part of the match, so a name counts only as a line of
    // its own within a report. Both values go into one arg call, so a percent sign in a path is
    // not taken for a placeholder.
    for (const Unlistable& u : unlistable)
        lines << QStringLiteral("\n  \"%1\": %2").arg(Path(player.Folder() / u.name.toStdString()), u.reason);
    return lines;
}

// Saves the error window as the listener sees it, as tests/<name>.png.
void SaveErrorWindow(Player& player, const char* name)
{
    CDlgErrorNotify* dialog = player.App().ErrorDialog();
    // QVERIFY returns from this helper only. The test is marked failed, but the calling function
    // runs on.
    QVERIFY(dialog != nullptr);
    // ZV_SHOT_DIR has to be a string literal given by the build, since it is joined to the file
    // name pattern at compile time.
    QVERIFY(dialog->grab().save(QStringLiteral(ZV_SHOT_DIR "/%1.png").arg(QLatin1String(name))));
}

}  // namespace

// Qt Test runs each private slot as a test; a slot with the suffix _data fills the table, and its
// partner then runs once per row. The store and the changed flag are globals of the process, so
// each test that needs a player makes its own and lets it go before the next begins.
class PlaylistEditingTest : public QObject {
    Q_OBJECT

private slots:
    void durationText_data()
    {
        // A length is in 75ths of a second and rounds up to whole seconds: 76 gives 2 seconds, and
        // 4426, one more than 59 * 75, gives 1:00. The hour field appears only from 3600 seconds
        // on: 269925 is 3599 * 75 and shows 59:59, while one more already shows 1:00:00.
        QTest::addColumn<uint>("length75");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << 0u << "0:00";
        QTest::newRow("a started second counts") << 1u << "0:01";
        QTest::newRow("one second") << 75u << "0:01";
        QTest::newRow("just over one second") << 76u << "0:02";
        QTest::newRow("just over 59 seconds") << 4426u << "1:00";
        QTest::newRow("last below an hour") << 269925u << "59:59";
        QTest::newRow("the hour started") << 269926u << "1:00:00";
        QTest::newRow("one hour") << 270000u << "1:00:00";
        QTest::newRow("just over an hour") << 270074u << "1:00:01";
    }

    void durationText()
    {
        QFETCH(uint, length75);
        QFETCH(QString, text);
        QCOMPARE(DurationText(length75), text);
    }

    void seekTooltipText()
    {
        // Takes whole seconds, unlike DurationText: 3725 is 3600 + 2 * 60 + 5. Minutes are padded
        // only when an hour stands before them.
        QCOMPARE(ShortClockText(3725), QStringLiteral("1:02:05"));
        QCOMPARE(ShortClockText(59), QStringLiteral("0:59"));
    }

    // Dropped files go in sorted as the file manager shows them, below the
    // rows or before the row they fall on; a cue sheet brings a row per
    // track; a play-list file replaces what the drop added before it.
    void dropAddsFilesInTheFileManagersOrder_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("onRow");  // -1: below the rows
        QTest::addColumn<QStringList>("titles");
        // Given in plain byte order, so a drop that did not sort, or sorted by bytes, would show
        // up in the titles.
        const QStringList numbered{"Track 10.wav", "Track 9.wav", "track 1.wav"};
        QTest::newRow("below the rows: digits by value, case ignored")
            << numbered << -1
            << QStringList{"Alder.wav", "Birch.wav", "Cedar.wav", "track 1.wav", "Track 9.wav", "Track 10.wav"};
        QTest::newRow("onto row 1")
            << numbered << 1
            << QStringList{"Alder.wav", "track 1.wav", "Track 9.wav", "Track 10.wav", "Birch.wav", "Cedar.wav"};
        QTest::newRow("a cue sheet") << QStringList{"album.cue"} << -1
                                     << QStringList{"Alder.wav", "Birch.wav", "Cedar.wav", "Morning", "Noon", "Evening"};
        // Sorted, the drop is album.cue, saved.ppl, Track 9, Track 10. The sheet's three tracks go
        // in first, then the play list replaces everything with its three saved files, and the two
        // tracks are added after them. That is why no track of the sheet is left.
        QTest::newRow("a play-list file among audio files")
            << QStringList{"Track 10.wav", "saved.ppl", "album.cue", "Track 9.wav"} << -1
            << QStringList{"Alder.wav", "Birch.wav", "Cedar.wav", "Track 9.wav", "Track 10.wav"};
    }

    void dropAddsFilesInTheFileManagersOrder()
    {
        QFETCH(QStringList, files);
        QFETCH(int, onRow);
        QFETCH(QStringList, titles);
        Player player;
        QVERIFY(player.Start());
        WriteFixtures(player);
        COrvaneView& view = player.View();
        CExListCtrl& list = view.Playlist();
        view.AddFiles(InFolder(player, {"Alder.wav", "Birch.wav", "Cedar.wav"}), 0);
        COMPARE_LIST(view, (QStringList{"Alder.wav", "Birch.wav", "Cedar.wav"}));
        // A WAVE file lasts its whole seconds and one position more.
        QCOMPARE(RowTexts(list).first(), QStringLiteral(" | Alder.wav | 0:02"));
        auto chooser = UseChooser(view);
        chooser->savePath = Path(player.Folder() / "saved.ppl");
        // Serves two ends: it writes the play-list file that one data row drops, and it clears the
        // changed flag so that the later check shows the drop itself set it.
        view.OnCommand(ID_FILE_SAVEPLAYLIST);
        QCOMPARE(g_bPlaylistModified.load(), 0);

        // A drop below the rows is aimed 40 pixels under the centre of the last row, which misses
        // the row as long as rows are less than 80 pixels high.
        const QPoint point = onRow >= 0 ? list.GetItemRect(onRow).center()
                                        : list.GetItemRect(list.GetItemCount() - 1).center() + QPoint(0, 40);
        {
            // A play-list file does not replace the changed list unasked.
            MessageBoxAnswerer answer(QMessageBox::No);
            // The list is unchanged when the drop begins. In the play-list row the cue sheet,
            // sorted before saved.ppl, changes it first, and that brings up the question; No means
            // replace without saving.
            emit list.FilesDropped(InFolder(player, files), point);
            const bool bReplaces = files.contains(QStringLiteral("saved.ppl"));
            QCOMPARE(answer.Texts(), bReplaces ? QStringList{kSavePrompt} : QStringList{});
        }
        COMPARE_LIST(view, titles);
        // Also holds after the play list was loaded, because two more files were added behind it.
        QCOMPARE(g_bPlaylistModified.load(), 1);
        QCOMPARE(view.PlayingRow(), -1);
    }

    void movingRowsMovesTheirEntries_data()
    {
        // The target counts positions in the list before the move. With rows 1 and 3 selected and
        // target 2, entry 0 stays ahead, then come 1 and 3, then 2 and 4, so the moved rows end at
        // 1 and 2 and remain selected.
        QTest::addColumn<int>("insertBefore");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<int>>("selectedAfter");
        QTest::newRow("to the top") << 0 << QStringList{"1", "3", "0", "2", "4"} << QList<int>{0, 1};
        QTest::newRow("between them") << 2 << QStringList{"0", "1", "3", "2", "4"} << QList<int>{1, 2};
        QTest::newRow("to the end") << 5 << QStringList{"0", "2", "4", "1", "3"} << QList<int>{3, 4};
    }

    void movingRowsMovesTheirEntries()
    {
        QFETCH(int, insertBefore);
        QFETCH(QStringList, titles);
        QFETCH(QList<int>, selectedAfter);
        Player player;
        QVERIFY(player.Start());
        COrvaneView& view = player.View();
        ListEntries(view, {"0", "1", "2", "3", "4"});
        // Set by hand so that the check at the end can only pass if the move marked the list
        // changed.
        g_bPlaylistModified = 0;
        Select(view.Playlist(), {1, 3});

        // Sent directly in place of a mouse drag; the moved rows are those selected at that
        // moment.
        emit view.Playlist().RowsMoveRequested(insertBefore);
        COMPARE_LIST(view, titles);
        QCOMPARE(SelectedRows(view.Playlist()), selectedAfter);
        QCOMPARE(g_bPlaylistModified.load(), 1);
    }

    void removingTakesTheSelectedRows_data()
    {
        QTest::addColumn<int>("key");  // 0: the Remove file command
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("Remove file") << 0 << QList<int>{1, 3} << QStringList{"0", "2", "4"};
        QTest::newRow("the Delete key") << int(Qt::Key_Delete) << QList<int>{0, 4} << QStringList{"1", "2", "3"};
        // The row stays selected and only the key differs, which shows that Backspace does not
        // remove.
        QTest::newRow("another key") << int(Qt::Key_Backspace) << QList<int>{1} << QStringList{"0", "1", "2", "3", "4"};
        QTest::newRow("nothing selected") << 0 << QList<int>{} << QStringList{"0", "1", "2", "3", "4"};
    }

    void removingTakesTheSelectedRows()
    {
        QFETCH(int, key);
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, titles);
        Player player;
        QVERIFY(player.Start());
        COrvaneView& view = player.View();
        ListEntries(view, {"0", "1", "2", "3", "4"});
        g_bPlaylistModified = 0;
        Select(view.Playlist(), selected);

        if (key == 0)
            view.OnCommand(ID_FILE_REMOVEFILE);
        else
            emit view.Playlist().KeyPressed(key);
        COMPARE_LIST(view, titles);
        // Five entries were listed, so fewer expected titles means something was removed. An
        // attempt that removes nothing must not mark the list changed.
        QCOMPARE(g_bPlaylistModified.load(), titles.size() < 5 ? 1 : 0);
        QCOMPARE(view.PlayingRow(), -1);
    }

    // The playing row follows its entry through moves, drops and removals;
    // taking it away stops the play thread.
    void editingWhileATrackPlays()
    {
        Player player;
        // The DSF files are written before the start because the player gets them on its command
        // line. At 30 seconds each, the first has ample time left for the edits below.
        QStringList files;
        for (const char* name : {"A", "B", "C"})
            files << Path(player.WriteDsf(std::string(name) + ".dsf", name, "Halden Quartet", 30));
        player.SetFiles(files);
        QVERIFY(player.Start());
        WriteFixtures(player);
        CMainFrame& frame = player.Frame();
        COrvaneView& view = player.View();
        CExListCtrl& list = view.Playlist();
        std::shared_ptr<testsupport::CaptureDriver> driver = player.Driver();
        // Takes the driver's switch count as it is now and waits for it to grow by at least five,
        // so buffers asked for before the edit prove nothing. The playing flag alone would not
        // show that the sound goes on.
        const auto keepsPlaying = [&] {
            const uint64_t switches = driver->Switches();
            return frame.m_bPlaying && driver->WaitUntil([&] { return driver->Switches() > switches + 4; });
        };

        view.OnCommand(ID_PLAYBACK_PLAY);
        // Playing begins on another thread, so the flag is waited for, and then the driver itself,
        // before any row is checked.
        QTRY_VERIFY_WITH_TIMEOUT(frame.m_bPlaying, kWait);
        QVERIFY(driver->WaitUntil([&] { return driver->Running() && driver->Switches() > 4; }));
        QCOMPARE(view.PlayingRow(), 0);
        QCOMPARE(RowImages(list), (QList<int>{1, 0, 0}));
        QVERIFY(list.IsDragReorderEnabled());
        QVERIFY(list.IsFileDropEnabled());

        Select(list, {2});
        // C moves from row 2 to the top and pushes the playing A from row 0 to row 1. The view's
        // playing row and the store's current index are checked separately, as both have to
        // follow.
        emit list.RowsMoveRequested(0);
        COMPARE_LIST(view, (QStringList{"C", "A", "B"}));
        QCOMPARE(RowImages(list), (QList<int>{0, 1, 0}));
        QCOMPARE(view.PlayingRow(), 1);
        QCOMPARE(GetCurrentEntryIndex(), 1);

        // Dropped on row 0 the file goes before it, and A moves from row 1 to row 2.
        emit list.FilesDropped(InFolder(player, {"Alder.wav"}), list.GetItemRect(0).center());
        COMPARE_LIST(view, (QStringList{"Alder.wav", "C", "A", "B"}));
        QCOMPARE(RowImages(list), (QList<int>{0, 0, 1, 0}));
        QCOMPARE(view.PlayingRow(), 2);
        QCOMPARE(GetCurrentEntryIndex(), 2);
        QVERIFY(keepsPlaying());

        // Both rows above A go at once, so its index must fall by two, from 2 to 0, with the sound
        // uninterrupted.
        Select(list, {0, 1});
        view.OnCommand(ID_FILE_REMOVEFILE);
        COMPARE_LIST(view, (QStringList{"A", "B"}));
        QCOMPARE(RowImages(list), (QList<int>{1, 0}));
        QCOMPARE(view.PlayingRow(), 0);
        QCOMPARE(GetCurrentEntryIndex(), 0);
        QVERIFY(keepsPlaying());
        QCOMPARE(frame.windowTitle(), QStringLiteral("A - Zarn Vantor"));

        // Now the playing entry itself goes. Stopping involves the play thread, so the flag and
        // the driver are waited for, and B must not be taken for the playing row though it moves
        // up to A's place.
        Select(list, {0});
        view.OnCommand(ID_FILE_REMOVEFILE);
        QTRY_VERIFY_WITH_TIMEOUT(!frame.m_bPlaying, kWait);
        COMPARE_LIST(view, QStringList{"B"});
        QCOMPARE(RowImages(list), QList<int>{0});
        QCOMPARE(view.PlayingRow(), -1);
        QVERIFY(frame.Menu().IsChecked(ID_PLAYBACK_STOP));
        QTRY_VERIFY_WITH_TIMEOUT(!driver->Running(), kWait);
    }

    void newPlaylistOffersToSaveAChangedList_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("not saved") << false;
        QTest::newRow("saved") << true;
    }

    void newPlaylistOffersToSaveAChangedList()
    {
        QFETCH(bool, save);
        Player player;
        QVERIFY(player.Start());
        WriteFixtures(player);
        COrvaneView& view = player.View();
        view.AddFiles(InFolder(player, {"Alder.wav", "Birch.wav"}), 0);
        // A remembered path that differs from the save path shows two things: the save dialog
        // starts from the remembered file, and a new list forgets it.
        player.App().GetConfig()->m_File.value = u"/old/list.ppl";
        auto chooser = UseChooser(view);
        const QString savePath = Path(player.Folder() / "new.ppl");
        chooser->savePath = savePath;

        {
            // The block ends this answerer before the next one is made, so each keeps only the
            // texts of its own step.
            MessageBoxAnswerer answer(save ? QMessageBox::Yes : QMessageBox::No);
            view.OnCommand(ID_FILE_NEWPLAYLIST);
            QCOMPARE(answer.Texts(), QStringList{kSavePrompt});
        }
        QCOMPARE(chooser->saveCalls, save ? 1 : 0);
        // The file appears only after Yes; No has to leave the disk alone.
        QCOMPARE(QFileInfo::exists(savePath), save);
        if (save)
            QCOMPARE(chooser->saveInitialPath, QStringLiteral("/old/list.ppl"));
        COMPARE_LIST(view, QStringList{});
        // Empty even when the old list was just saved, since the new list belongs to no file yet.
        QCOMPARE(RememberedFile(player), QString());
        QVERIFY(player.Frame().Menu().IsChecked(ID_PLAYBACK_STOP));
        QCOMPARE(g_bPlaylistModified.load(), 0);

        // An unchanged list goes without a question.
        MessageBoxAnswerer answer(QMessageBox::No);
        view.OnCommand(ID_FILE_NEWPLAYLIST);
        QCOMPARE(answer.Texts(), QStringList{});
    }

    void saveAndLoadPlaylist()
    {
        Player player;
        QVERIFY(player.Start());
        WriteFixtures(player);
        COrvaneView& view = player.View();
        const QString nocturne = Path(player.WriteDsf("Nocturne.dsf", "Nocturne in Grey", "Halden Quartet", 2));
        // Covers three kinds of entry: a title and artist read from the file, a WAVE file shown by
        // its name, and tracks that are ranges within one file. Cedar.wav has 3 * 75 + 1 = 226
        // positions and so shows 0:04.
        view.AddFiles(QStringList{nocturne} + InFolder(player, {"Cedar.wav", "album.cue"}), 0);
        const QStringList saved = RowTexts(view.Playlist());
        QCOMPARE(saved, (QStringList{"Halden Quartet | Nocturne in Grey | 0:02", " | Cedar.wav | 0:04",
                                     "Mira Solberg | Morning | 0:01", "Mira Solberg | Noon | 0:01",
                                     "Mira Solberg | Evening | 0:01"}));
        auto chooser = UseChooser(view);
        // The umlauts take the name through the file system, the setting and the settings file,
        // each of which has to keep them intact.
        const QString path = Path(player.Folder() / "Liste für Abend.ppl");
        chooser->savePath = path;

        view.OnCommand(ID_FILE_SAVEPLAYLIST);
        QCOMPARE(chooser->saveCalls, 1);
        QCOMPARE(chooser->saveInitialPath, QString());
        QVERIFY(QFileInfo(path).size() > 0);
        QCOMPARE(RememberedFile(player), path);
        // The settings file is read while the player still runs, so the path must be written at
        // the save and not only on exit.
        QVERIFY(player.ConfigText().find("Liste für Abend.ppl") != std::string::npos);
        QCOMPARE(g_bPlaylistModified.load(), 0);

        // A save that fails says so and changes nothing.
        Select(view.Playlist(), {0, 1});
        view.OnCommand(ID_FILE_REMOVEFILE);
        // The parent folder does not exist, so the file cannot be created.
        const QString unwritable = Path(player.Folder() / "no such folder" / "list.ppl");
        chooser->savePath = unwritable;
        view.OnCommand(ID_FILE_SAVEPLAYLIST);
        QCOMPARE(chooser->saveInitialPath, path);
        QVERIFY(WaitForReport(player, {QStringLiteral("Cannot save the playlist \"%1\": No such file or directory.")
                                           .arg(unwritable)}));
        QCOMPARE(g_bPlaylistModified.load(), 1);
        QCOMPARE(RememberedFile(player), path);
        QVERIFY(!QFileInfo::exists(unwritable));

        // Yes to the question, then a save that fails: the list is kept.
        const QStringList changed = RowTexts(view.Playlist());
        {
            // The chooser still answers with the unwritable path, so saying Yes leads into a
            // failing save, and the new list must not go ahead.
            MessageBoxAnswerer answer(QMessageBox::Yes);
            view.OnCommand(ID_FILE_NEWPLAYLIST);
            QCOMPARE(answer.Texts(), QStringList{kSavePrompt});
        }
        QCOMPARE(RowTexts(view.Playlist()), changed);
        QCOMPARE(EntryTexts(), changed);
        QCOMPARE(g_bPlaylistModified.load(), 1);

        // A play-list file that cannot be read leaves the list as it is.
        const QString missing = Path(player.Folder() / "missing.ppl");
        chooser->playlist = missing;
        {
            MessageBoxAnswerer answer(QMessageBox::No);
            view.OnCommand(ID_FILE_LOADPLAYLIST);
        }
        // The window exists by now, since the failed save has already been reported in it.
        QTRY_VERIFY_WITH_TIMEOUT(player.App().ErrorDialog()->GetErrors().contains(missing), kWait);
        QCOMPARE(RowTexts(view.Playlist()), changed);
        QCOMPARE(RememberedFile(player), path);

        // Loading replaces the changed list (not saved) with the file's.
        chooser->playlist = path;
        {
            MessageBoxAnswerer answer(QMessageBox::No);
            view.OnCommand(ID_FILE_LOADPLAYLIST);
            QCOMPARE(answer.Texts(), QStringList{kSavePrompt});
        }
        // One save that worked, one that failed, and one asked for by the new list. The two loads
        // were answered No and add none.
        QCOMPARE(chooser->saveCalls, 3);
        QCOMPARE(RowTexts(view.Playlist()), saved);
        QCOMPARE(EntryTexts(), saved);
        QCOMPARE(g_bPlaylistModified.load(), 0);
        QCOMPARE(RememberedFile(player), path);

        // Cancelled: nothing changes.
        chooser->playlist.clear();
        view.OnCommand(ID_FILE_LOADPLAYLIST);
        // The missing file, the good one and the cancelled dialog make three.
        QCOMPARE(chooser->openPlaylistCalls, 3);
        QCOMPARE(RowTexts(view.Playlist()), saved);

        // Closing with a changed list whose save fails keeps the window open.
        Select(view.Playlist(), {0});
        view.OnCommand(ID_FILE_REMOVEFILE);
        {
            // The save path is still the unwritable one, so close() returns false. Closing must
            // also be stopped before the play thread is taken down, which the check of PlayThread
            // shows.
            MessageBoxAnswerer answer(QMessageBox::Yes);
            QVERIFY(!player.Frame().close());
        }
        QVERIFY(player.Frame().isVisible());
        QVERIFY(view.PlayThread() != nullptr);
        {
            MessageBoxAnswerer answer(QMessageBox::No);
            QVERIFY(player.Frame().close());
        }
    }

    // Of the names given on the command line, chosen in Open or Add file or
    // dropped, the files that can be listed are; one report names each file
    // of a played type that cannot be, with why. Other names go unsaid.
    void filesThatCannotBeListedAreNamedOnce_data()
    {
        AddListingWays();
    }

    void filesThatCannotBeListedAreNamedOnce()
    {
        QFETCH(QString, way);
        Player player;
        WriteFixtures(player);
        const QList<Unlistable> unlistable = WriteUnlistable(player);
        // Files that can be listed stand first and last with the bad names between them, so
        // stopping at the first bad name would lose Birch.wav.
        const QStringList names = QStringList{"Alder.wav"} + Names(unlistable).mid(0, 3) + QStringList{"notes.txt"} +
                                  Names(unlistable).mid(3) + QStringList{"Birch.wav"};
        const QStringList paths = InFolder(player, names);
        // Must come before Start, since the command line is read there. For that reason the
        // fixtures are written first here, unlike in most tests.
        if (way == "command line")
            player.SetFiles(paths);
        QVERIFY(player.Start());
        COrvaneView& view = player.View();
        ListAfterStart(view, way, paths);

        COMPARE_LIST(view, way == "Add file" ? (QStringList{"earlier", "Alder.wav", "Birch.wav"})
                                             : (QStringList{"Alder.wav", "Birch.wav"}));
        QStringList expected = ReasonLines(player, unlistable);
        // Six is the length of the unlistable list; notes.txt is not counted.
        expected.prepend(QStringLiteral("Cannot list 6 files:"));
        QVERIFY(WaitForReport(player, expected));
        const QStringList reports = Reports(player);
        QCOMPARE(reports.size(), 1);
        // The heading and one line for each of the six files. As WaitForReport only looks for
        // texts it was given, this count is what rules out extra lines.
        QCOMPARE(reports.front().split(QLatin1Char('\n')).size(), 7);
        QVERIFY(!reports.front().contains(QStringLiteral("notes.txt")));
        if (way == "Open")
            SaveErrorWindow(player, "error-files-not-listed");

        // One file alone: one line.
        player.App().ErrorDialog()->reject();
        // The window was closed just before, and the count of one below relies on closing it
        // having emptied it.
        view.AddFiles(InFolder(player, {"nothing.flac"}), 0);
        QVERIFY(WaitForReport(player, {QStringLiteral("Cannot list \"%1\": empty.")
                                           .arg(Path(player.Folder() / "nothing.flac"))}));
        QCOMPARE(Reports(player).size(), 1);
    }

    // A cue sheet refused over the audio file it names is told by that file
    // and its reason, and a folder as a folder, beside files that are listed,
    // whichever way they come.
    void cueSheetsAndFoldersAreToldWithTheirReason_data()
    {
        AddListingWays();
    }

    void cueSheetsAndFoldersAreToldWithTheirReason()
    {
        QFETCH(QString, way);
        Player player;
        WriteFixtures(player);
        const testsupport::TempDir& dir = player.Folder();
        const std::string track = "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n";
        // Three ways for a sheet to fail over its audio file: the file is absent, it is present
        // but holds text, or it is of a type a sheet cannot use.
        std::ofstream(dir / "missing.cue") << "FILE \"nowhere.wav\" WAVE\r\n" + track;
        std::ofstream(dir / "memo.wav") << "Dear listener, this is no sound.";
        std::ofstream(dir / "memo.cue") << "FILE \"memo.wav\" WAVE\r\n" + track;
        // album.flac is never created either, yet the expected reason is its type, so the type has
        // to be judged before an attempt to open the file.
        std::ofstream(dir / "lossless.cue") << "FILE \"album.flac\" WAVE\r\n" + track;
        std::filesystem::create_directory(dir / "Albums");
        // A playable file inside the folder shows that the folder is named as such and not
        // searched.
        dir.Write("Albums/inside.wav", testsupport::MakeSilentWave(1));
        const QStringList paths =
            InFolder(player, {"Alder.wav", "missing.cue", "memo.cue", "Albums", "lossless.cue", "Birch.wav"});
        if (way == "command line")
            player.SetFiles(paths);
        QVERIFY(player.Start());
        COrvaneView& view = player.View();
        ListAfterStart(view, way, paths);

        COMPARE_LIST(view, way == "Add file" ? (QStringList{"earlier", "Alder.wav", "Birch.wav"})
                                             : (QStringList{"Alder.wav", "Birch.wav"}));
        const auto in = [&](const char* name) { return Path(dir / name); };
        // Kept apart from the other texts because it is used twice: as a line of the long report
        // and, at the end, as the whole of a single-line one.
        const QString missing =
            QStringLiteral("\"%1\", which names \"%2\": cannot be opened (No such file or directory)")
                .arg(in("missing.cue"), in("nowhere.wav"));
        const QStringList expected{
            QStringLiteral("Cannot list 4 files:"),
            QStringLiteral("\n  ") + missing,
            QStringLiteral("\n  \"%1\", which names \"%2\": not WAVE audio the player can read").arg(in("memo.cue"), in("memo.wav")),
            QStringLiteral("\n  \"%1\", which names \"%2\": not WAVE or MP3 audio")
                .arg(in("lossless.cue"), in("album.flac")),
            QStringLiteral("\n  \"%1\": a folder").arg(in("Albums")),
        };
        QVERIFY(WaitForReport(player, expected));
        const QStringList reports = Reports(player);
        QCOMPARE(reports.size(), 1);
        // The heading, the three sheets and the folder.
        QCOMPARE(reports.front().split(QLatin1Char('\n')).size(), 5);
        if (way == "command line")
            SaveErrorWindow(player, "error-cue-sheets-and-folder");

        // The sheet alone: one line.
        player.App().ErrorDialog()->reject();
        view.AddFiles(InFolder(player, {"missing.cue"}), 0);
        QVERIFY(WaitForReport(player, {QStringLiteral("Cannot list %1.").arg(missing)}));
        QCOMPARE(Reports(player).size(), 1);
    }

    // Open replaces the list only with something: when none of the chosen
    // files can be listed, the list, its play-list file and what plays stay,
    // and the listener is told.
    void openWithNothingToListKeepsTheList_data()
    {
        QTest::addColumn<bool>("playedTypes");
        QTest::newRow("files that cannot be listed") << true;
        QTest::newRow("only other types") << false;
    }

    void openWithNothingToListKeepsTheList()
    {
        QFETCH(bool, playedTypes);
        Player player;
        QVERIFY(player.Start());
        WriteFixtures(player);
        const QList<Unlistable> unlistable = WriteUnlistable(player);
        COrvaneView& view = player.View();
        view.AddFiles(InFolder(player, {"Alder.wav"}), 0);
        // Clears the mark that adding left, so Open asks nothing and the later check for 0 has a
        // meaning.
        g_bPlaylistModified = 0;
        player.App().GetConfig()->m_File.value = u"/old/list.ppl";
        // Kept by the observer, which the view calls until it goes.
        auto posted = std::make_shared<QList<uint32_t>>();
        // Records the messages meant for the play thread. A stop would silence what plays, so its
        // absence after the first Open, and its presence after the second, show when the list was
        // really replaced.
        view.SetPlayThreadMessageObserver(
            [posted](uint32_t message, uintptr_t, intptr_t, int) { *posted << message; });
        auto chooser = UseChooser(view);
        chooser->files = InFolder(player, playedTypes ? Names(unlistable) : QStringList{"notes.txt"});

        view.OnCommand(ID_FILE_OPEN);
        COMPARE_LIST(view, QStringList{"Alder.wav"});
        QCOMPARE(RememberedFile(player), QStringLiteral("/old/list.ppl"));
        QCOMPARE(g_bPlaylistModified.load(), 0);
        QVERIFY(!posted->contains(WM_APP_STOP));
        // The heading comes first. The reasons are added only when the chosen files were of played
        // types; with notes.txt alone the heading has to do.
        QStringList expected{QStringLiteral("None of the chosen files can be listed; the playlist stays as it was.")};
        if (playedTypes)
            expected << ReasonLines(player, unlistable);
        QVERIFY(WaitForReport(player, expected));
        QCOMPARE(Reports(player).size(), 1);

        // One file that can be listed is enough to replace the list.
        chooser->files = InFolder(player, {"nothing.flac", "Cedar.wav"});
        view.OnCommand(ID_FILE_OPEN);
        COMPARE_LIST(view, QStringList{"Cedar.wav"});
        QVERIFY(posted->contains(WM_APP_STOP));
        QVERIFY(WaitForReport(player, {QStringLiteral("Cannot list \"%1\": empty.")
                                           .arg(Path(player.Folder() / "nothing.flac"))}));
    }

    // A file that is no play list (no line names an entry, or not a byte)
    // is reported as unreadable and changes nothing, loaded or dropped; a
    // play list with some unreadable lines loads the rest and says how many
    // were skipped, and names each entry whose file no longer serves it.
    void playlistFileWithoutEntriesKeepsTheList()
    {
        Player player;
        QVERIFY(player.Start());
        WriteFixtures(player);
        COrvaneView& view = player.View();
        view.AddFiles(InFolder(player, {"Alder.wav"}), 0);
        g_bPlaylistModified = 0;
        player.App().GetConfig()->m_File.value = u"/old/list.ppl";
        // Fixed noise again, the low byte of i * 131 + (i >> 5): for i = 32 that is 4193, stored
        // as 97.
        std::vector<uint8_t> binary(4000);
        for (size_t i = 0; i < binary.size(); ++i)
            binary[i] = static_cast<uint8_t>(i * 131 + (i >> 5));
        const QString notAList = Path(player.Folder().Write("binary.ppl", binary));
        const QString settings = Path(player.Folder() / "settings.ppl");
        // Readable text with line breaks, but no line that names an entry.
        std::ofstream(settings.toStdString()) << "[Config]\nDevice=Zarn Capture\n";
        const QString empty = Path(player.Folder() / "empty.ppl");
        // Opening the stream already creates the file, and nothing is written to it.
        std::ofstream(empty.toStdString()).flush();
        auto chooser = UseChooser(view);

        for (const QString& path : {notAList, settings, empty}) {
            chooser->playlist = path;
            // The list is unmarked as changed in each round, so neither the load nor the drop
            // brings up a question, which nobody would answer here.
            view.OnCommand(ID_FILE_LOADPLAYLIST);
            emit view.Playlist().FilesDropped({path}, QPoint(5, 400));
            QVERIFY(WaitForReport(player, {QStringLiteral("Cannot read the playlist \"%1\".").arg(path)}));
            COMPARE_LIST(view, QStringList{"Alder.wav"});
            QCOMPARE(RememberedFile(player), QStringLiteral("/old/list.ppl"));
            QCOMPARE(g_bPlaylistModified.load(), 0);
        }
        // Three files, each loaded once and dropped once, give six reports. Each attempt must
        // report for itself.
        QCOMPARE(Reports(player).size(), 6);
        player.App().ErrorDialog()->reject();

        const std::string birch = (player.Folder() / "Birch.wav").string();
        const std::string gone = (player.Folder() / "gone.wav").string();
        const QString mixed = Path(player.Folder() / "mixed.ppl");
        // Only the first line can be used: Birch.wav lasts two seconds, 2 * 75 + 1 = 151
        // positions. "Gone" names a file never written, the last number of "Far", 90000, lies
        // beyond what Birch.wav holds, and the second and last lines are no entries, which makes
        // the two skipped ones.
        std::ofstream(mixed.toStdString()) << "\"" << birch << "\",2,\"Birch\",\"\",151,0,151\r\n"
                                           << "\x01\x02\x03\r\n"
                                           << "\"" << gone << "\",2,\"Gone\",\"\",75,0,75\r\n"
                                           << "\"" << birch << "\",2,\"Far\",\"\",75,0,90000\r\n"
                                           << "<entry/>\r\n";
        chooser->playlist = mixed;
        view.OnCommand(ID_FILE_LOADPLAYLIST);
        // The title comes from the play-list file; added directly, the same file shows as
        // "Birch.wav".
        COMPARE_LIST(view, QStringList{"Birch"});
        QCOMPARE(RememberedFile(player), mixed);
        QVERIFY(WaitForReport(player, {QStringLiteral("Left out of the playlist \"%1\":").arg(mixed),
                                       QStringLiteral("\n  \"%1\": cannot be opened (No such file or directory)")
                                           .arg(QString::fromStdString(gone)),
                                       QStringLiteral("\n  \"%1\": range outside what the file holds")
                                           .arg(QString::fromStdString(birch)),
                                       QStringLiteral("\n  2 unreadable lines were skipped")}));
        // The missing file, the bad range and the skipped lines share one report.
        QCOMPARE(Reports(player).size(), 1);
        SaveErrorWindow(player, "error-playlist-left-out");
    }

    // A DSD entry saved in one decode mode loads in the other, without a
    // word, and is saved again in the frames of the mode now set.
    void dsdEntryLoadsInTheOtherDecodeMode()
    {
        Player player;
        QVERIFY(player.Start());
        COrvaneView& view = player.View();
        const QString nocturne = Path(player.WriteDsf("Nocturne.dsf", "Nocturne", "Halden Quartet", 2));
        const QString list = Path(player.Folder() / "list.ppl");
        auto chooser = UseChooser(view);
        chooser->savePath = list;
        chooser->playlist = list;
        // Changes the live settings and hands them to the view, as the setting counts for loading
        // and saving only once applied.
        const auto setMode = [&](int32_t mode) {
            std::shared_ptr<CAppConfigData>& config = player.App().GetConfig();
            config->m_DecodeMode.value = mode;
            view.ApplyConfig(*config, true);
        };
        // Reads the whole file in binary, so the CR LF stays visible. The list has one entry, so
        // the file's end is that entry's last fields.
        const auto savedLine = [&] {
            std::ifstream in(list.toStdString(), std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };

        setMode(DECODE_MODE_DOP);
        view.AddFiles({nocturne}, 0);
        view.OnCommand(ID_FILE_SAVEPLAYLIST);
        // DSD64 has 2822400 bits a second per channel. A DoP frame carries 16 of them, giving
        // 176400 frames a second and 352800 for two seconds. The length, 150, is 2 * 75 and does
        // not depend on the mode.
        QVERIFY(savedLine().ends_with(",150,0,352800\r\n"));
        setMode(DECODE_MODE_NATIVE);
        view.OnCommand(ID_FILE_LOADPLAYLIST);
        COMPARE_LIST(view, QStringList{"Nocturne"});
        view.OnCommand(ID_FILE_SAVEPLAYLIST);
        // A native frame counts 32 bits here, so the same two seconds are 88200 * 2 = 176400
        // frames. Had the loaded range been kept as it was, the old 352800 would be written again.
        QVERIFY(savedLine().ends_with(",150,0,176400\r\n"));
        setMode(DECODE_MODE_DOP);
        // The file now holds native frames, so this load converts in the opposite direction.
        view.OnCommand(ID_FILE_LOADPLAYLIST);
        COMPARE_LIST(view, QStringList{"Nocturne"});
        QCOMPARE(Reports(player), QStringList{});
    }

    void aDriveWithoutAnAudioCdLeavesTheList()
    {
        Player player;
        QVERIFY(player.Start());
        WriteFixtures(player);
        COrvaneView& view = player.View();
        view.AddFiles(InFolder(player, {"Alder.wav"}), 0);
        auto chooser = UseChooser(view);
        chooser->drive = u"/dev/sr99";

        {
            MessageBoxAnswerer answer(QMessageBox::No);
            // The question comes before the drive is tried, because adding Alder.wav marked the
            // list changed.
            view.OnCommand(ID_FILE_OPENAUDIOCD);
            QCOMPARE(answer.Texts(), QStringList{kSavePrompt});
        }
        // The window may not exist before the first report, so null is checked on each poll before
        // its texts are read.
        QTRY_VERIFY_WITH_TIMEOUT(player.App().ErrorDialog() != nullptr &&
                                     player.App().ErrorDialog()->GetErrors().contains(QStringLiteral("/dev/sr99")),
                                 kWait);
        COMPARE_LIST(view, QStringList{"Alder.wav"});
        // Still changed: answering No saved nothing, and the failed drive must not clear the mark.
        QCOMPARE(g_bPlaylistModified.load(), 1);
        QVERIFY(!view.IsCdMode());
        // Dropping files and dragging rows must still be possible, since the list never became a
        // CD's.
        QVERIFY(view.Playlist().IsFileDropEnabled());
        QVERIFY(view.Playlist().IsDragReorderEnabled());

        // Dropped, the drive is passed over and the files after it are added.
        {
            MessageBoxAnswerer answer(QMessageBox::No);
            emit view.Playlist().FilesDropped(QStringList{QStringLiteral("/dev/sr99")} +
                                                  InFolder(player, {"Birch.wav"}),
                                              QPoint(5, 400));
        }
        COMPARE_LIST(view, (QStringList{"Alder.wav", "Birch.wav"}));
        QVERIFY(!view.IsCdMode());
    }

    void reportsAndDropsThatArriveDuringAnEditWaitForIt()
    {
        Player player;
        QVERIFY(player.Start());
        WriteFixtures(player);
        COrvaneView& view = player.View();
        CExListCtrl& list = view.Playlist();
        view.AddFiles(InFolder(player, {"Alder.wav", "Birch.wav", "Cedar.wav"}), 0);
        // Birch plays (as the play thread would report it).
        SetPlayPosition(1);
        // The track information is made on the heap because the message is handled later, from the
        // event loop, after this statement has ended.
        player.Frame().PostToMainWindow(WM_APP_PLAY_STARTED,
                                        reinterpret_cast<uintptr_t>(new TrackStartedInfo{2, 1, 0}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(view.PlayingRow(), 1, kWait);

        // While two files are dropped on row 0, a pause report and a second
        // drop below the rows are already waiting.
        player.Frame().PostToMainWindow(WM_APP_PLAY_STATE, 0, 0);
        const QStringList later = InFolder(player, {"Track 9.wav"});
        // Queued, so the drop waits in the event queue and can arrive while the next one is being
        // carried out. The paths are captured by copy because the lambda runs later.
        QMetaObject::invokeMethod(
            &list, [&list, later] { emit list.FilesDropped(later, QPoint(5, 400)); }, Qt::QueuedConnection);
        // Runs directly, unlike the queued drop. The rows are compared right after it with no wait
        // in between, so both waiting events have to be dealt with by the time the emit returns.
        emit list.FilesDropped(InFolder(player, {"track 1.wav", "Track 10.wav"}), list.GetItemRect(0).center());

        COMPARE_LIST(view, (QStringList{"track 1.wav", "Track 10.wav", "Alder.wav", "Birch.wav", "Cedar.wav",
                                        "Track 9.wav"}));
        // Two files went in above Birch, which takes it from row 1 to row 3. The late drop lands
        // below and moves nothing.
        QCOMPARE(view.PlayingRow(), 3);
        // The pause mark must be on Birch's new row alone. A report applied in the middle of the
        // insertions could have marked the row where Birch was before.
        for (int row = 0; row < list.GetItemCount(); ++row)
            QCOMPARE(list.GetItemImage(row), row == 3 ? 2 : 0);
    }

    void yesThenCancelKeepsTheChangedList()
    {
        Player player;
        QVERIFY(player.Start());
        WriteFixtures(player);
        COrvaneView& view = player.View();
        view.AddFiles(InFolder(player, {"Alder.wav"}), 0);
        auto chooser = UseChooser(view);
        chooser->savePath.clear();  // the save dialog is cancelled
        {
            MessageBoxAnswerer answer(QMessageBox::Yes);
            view.OnCommand(ID_FILE_NEWPLAYLIST);
            QCOMPARE(answer.Texts(), QStringList{kSavePrompt});
        }
        // The dialog was really opened, so the list was kept because of the cancel and not because
        // the question went unheeded.
        QCOMPARE(chooser->saveCalls, 1);
        COMPARE_LIST(view, QStringList{"Alder.wav"});
        QCOMPARE(g_bPlaylistModified.load(), 1);
    }

    void openReplacesTheListWithTheChosenFiles()
    {
        Player player;
        QVERIFY(player.Start());
        WriteFixtures(player);
        COrvaneView& view = player.View();
        view.AddFiles(InFolder(player, {"Alder.wav"}), 0);
        g_bPlaylistModified = 0;
        auto chooser = UseChooser(view);

        // Cancelled: the list stays.
        view.OnCommand(ID_FILE_OPEN);
        QCOMPARE(chooser->openFilesCalls, 1);
        COMPARE_LIST(view, QStringList{"Alder.wav"});

        // In the order chosen, not sorted.
        chooser->files = InFolder(player, {"Cedar.wav", "album.cue", "Birch.wav"});
        view.OnCommand(ID_FILE_OPEN);
        QCOMPARE(chooser->openTitle, QStringLiteral("Open"));
        COMPARE_LIST(view, (QStringList{"Cedar.wav", "Morning", "Noon", "Evening", "Birch.wav"}));
        QCOMPARE(g_bPlaylistModified.load(), 1);

        // Every type the player opens, the plug-ins' too, in the first filter.
        const QString all = chooser->filter.split(QStringLiteral(";;")).first();
        QVERIFY2(all.startsWith(QStringLiteral("All Music File (")), qPrintable(all));
        // These three are listed by hand; the others are taken from the loaded plug-ins, in lower
        // case as the filter shows them.
        QStringList extensions{"wav", "mp3", "cue"};
        QCOMPARE(g_Plugins.size(), size_t{3});
        for (const PluginRecord& plugin : g_Plugins)
            extensions << QString::fromStdU16String(plugin.strFileType).toLower();
        for (const QString& extension : extensions)
            QVERIFY2(all.contains(QStringLiteral("*.") + extension), qPrintable(extension + " in " + all));
        // Guards the loop above: dsf, dff and flac can only have come from the plug-ins, so a
        // plug-in with an unexpected type would be noticed.
        for (const char* extension : {"dsf", "dff", "flac"})
            QVERIFY2(extensions.contains(QLatin1String(extension)), extension);
    }
};

// Supplies main with the application object that widgets need. The class is declared in a source
// file, so the code moc makes for it has to be included after it.
QTEST_MAIN(PlaylistEditingTest)
#include "PlaylistEditingTest.moc"
