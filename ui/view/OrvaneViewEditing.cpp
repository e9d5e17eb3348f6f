// The view's play-list editing: the File commands, removing, dropping and
// moving rows.

#include <QCollator>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <iterator>
#include <system_error>

#include "core/globals/AppServices.h"
#include "core/messages/AppMessages.h"
#include "core/play/PlaylistEntries.h"
#include "core/play/SourceForFile.h"
#include "core/playlist/PlaylistStore.h"
#include "core/playlistfile/PlaylistFile.h"
#include "core/settings/AppConfigHolder.h"
#include "core/source/MusicDataStatus.h"
#include "ui/commands/AppMessageBox.h"
#include "ui/commands/AppStrings.h"
#include "ui/commands/CommandIds.h"
#include "ui/commands/MainMenu.h"
#include "ui/playlist/ExListCtrl.h"
#include "ui/view/LeftOutText.h"
#include "ui/view/OpenFileFilter.h"
#include "ui/view/OrvaneView.h"
#include "ui/view/PlaylistRowText.h"
#include "ui/view/WaitScope.h"

namespace {

// A relative path is resolved against the current folder now, so the entry still names the same
// file if that folder changes later.
std::u16string AbsolutePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath().toStdU16String();
}

// Decided by the extension alone, ignoring case: "List.PPL" counts as a play list.
bool IsPlaylistFile(const QString& path)
{
    return path.endsWith(QStringLiteral(".ppl"), Qt::CaseInsensitive);
}

// A question asked in the middle of a long operation shows the normal cursor.
class CNormalCursorScope {
public:
    // Qt keeps override cursors on a stack: the arrow covers a wait cursor set earlier, and
    // restoring uncovers that one again. A copy of this object would restore once too often, so
    // copying is disabled.
    CNormalCursorScope() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~CNormalCursorScope() { QApplication::restoreOverrideCursor(); }
    CNormalCursorScope(const CNormalCursorScope&) = delete;
    CNormalCursorScope& operator=(const CNormalCursorScope&) = delete;
};

}  // namespace

// While an edit runs, the event queue is pumped: a drop or a move that was
// already queued waits until the edit has ended, so that it never works on a
// list half changed.
class COrvaneView::CEditScope {
public:
    // Scopes nest: AddFiles holds one while LoadPlaylistFile opens another, which makes the depth
    // 2.
    explicit CEditScope(COrvaneView& view) : m_view(view) { ++m_view.m_nEditDepth; }
    ~CEditScope()
    {
        // Only the outermost scope runs the waiting edits; the end of an inner one leaves the list
        // in the middle of an edit.
        if (--m_view.m_nEditDepth != 0)
            return;
        while (!m_view.m_pendingEdits.empty()) {
            // Taken off the queue before it runs: a waiting drop opens a scope of its own, whose
            // end works through the same queue and would otherwise start this edit again.
            std::function<void()> edit = std::move(m_view.m_pendingEdits.front());
            m_view.m_pendingEdits.pop_front();
            edit();
        }
    }
    CEditScope(const CEditScope&) = delete;
    CEditScope& operator=(const CEditScope&) = delete;

private:
    COrvaneView& m_view;
};

// Lets painting and the play thread's reports go on during a long edit. Mouse and key input stays
// queued until normal event handling resumes. Reports may therefore change the playing row between
// two steps of the caller.
void COrvaneView::PumpMessages()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// True means that the caller may go on: nothing has changed, the list is an audio CD's, or the
// listener chose not to save. After Yes the result is that of the save.
bool COrvaneView::SavePrompt()
{
    if (g_bPlaylistModified.load() != 1 || m_bCdMode != 0)
        return true;
    const CNormalCursorScope cursor;
    if (ShowAppMessageBox(this, QString::fromLatin1(app_strings::kSavePrompt), QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::Question) != QMessageBox::Yes)
        return true;
    return SavePlaylistAs();
}

void COrvaneView::ReportProblem(const QString& text)
{
    // The converted string is a temporary that lives until this call returns.
    m_services.errors.ReportError(text.toStdU16String().c_str());
}

void COrvaneView::InsertPlaylistRow(const TrackInfo& entry, int row)
{
    // Column 0 gets no text and image 0, which is no mark; ShowPlayingMark sets one later.
    const int at = m_wndPlaylist->InsertItem(row, QString(), 0);
    m_wndPlaylist->SetItemText(at, 1, QString::fromStdU16String(entry.strArtist));
    m_wndPlaylist->SetItemText(at, 2, TitleText(entry));
    m_wndPlaylist->SetItemText(at, 3, DurationText(entry.nLength));
}

// Row and entry go in at the same index, one pair after the other, so that row i stays entry i:
// two entries at index 3 become rows and entries 3 and 4.
void COrvaneView::InsertEntries(const std::vector<TrackInfo>& entries, int index)
{
    for (size_t k = 0; k < entries.size(); ++k) {
        const int at = index + static_cast<int>(k);
        InsertPlaylistRow(entries[k], at);
        InsertPlaylistEntry(entries[k], at);
        // Set inside the loop, so that an empty set of entries does not mark the list as changed.
        g_bPlaylistModified = 1;
    }
    // Entries inserted before the playing one push it down, so its row is looked up again.
    FollowPlayingEntry();
}

// A failure is dropped when notListed is null. The count returned lets AddFiles move its insert
// position on.
int COrvaneView::AddFileToPlaylist(const std::u16string& path, int index, std::vector<NotListedFile>* notListed)
{
    const FileListing listing = ListFile(path);
    if (listing.failure && notListed != nullptr)
        notListed->push_back({path, *listing.failure});
    // An index outside the list is brought to its nearest end rather than refused.
    InsertEntries(listing.entries, std::clamp(index, 0, PlaylistSize()));
    return static_cast<int>(listing.entries.size());
}

void COrvaneView::ReportNotListed(const std::vector<NotListedFile>& notListed)
{
    if (!notListed.empty())
        ReportProblem(NotListedText(notListed));
}

// Rows and store are emptied together; clearing one alone would break the match between row i and
// entry i.
void COrvaneView::ClearList()
{
    m_wndPlaylist->DeleteAllItems();
    ClearPlaylist();
}

// The stop is posted and not waited for, so m_nPlayState changes later, when the report arrives in
// OnPlayStopped.
void COrvaneView::ReplaceList()
{
    // What plays stops before its list goes.
    PostToPlayThread(WM_APP_STOP, 1, 0);
    ClearList();
    // With -1, FollowPlayingEntry leaves the row alone while the new entries are inserted, so none
    // of them is taken for the playing one.
    m_nPlayingRow = -1;
}

// m_bCdMode also keeps the list from being saved or added to by the File commands and makes
// SavePrompt pass without a question.
void COrvaneView::EnterCdMode()
{
    m_bCdMode = 1;
    m_wndPlaylist->EnableDragReorder(false);
    m_wndPlaylist->EnableFileDrop(false);
}

void COrvaneView::LeaveCdMode()
{
    m_bCdMode = 0;
    m_wndPlaylist->EnableDragReorder(true);
    m_wndPlaylist->EnableFileDrop(true);
}

// -1 stands for no playing row and is kept. An emptied list gives 0 instead, so the field still
// tells that playback has not been reported as stopped.
void COrvaneView::FollowPlayingEntry()
{
    if (m_nPlayingRow != -1)
        m_nPlayingRow = PlaylistSize() > 0 ? GetCurrentEntryIndex() : 0;
}

// The remembered path is what the save dialog starts with; New stores an empty one.
void COrvaneView::RememberPlaylistFile(const QString& path)
{
    const std::shared_ptr<CAppConfigData>& config = m_services.configHolder.GetConfig();
    config->m_File.value = path.toStdU16String();
    config->Save();
}

bool COrvaneView::OpenAudioCd(const std::u16string& drivePath)
{
    // The disc is read first: a drive without an audio CD leaves the list.
    int32_t status = MUSICDATA_ERR_OPEN;
    const std::vector<TrackInfo> entries = PlaylistEntriesFor(drivePath, &status);
    if (status != MUSICDATA_OK || entries.empty()) {
        ReportProblem(QStringLiteral("No audio CD can be read in \"%1\".").arg(QString::fromStdU16String(drivePath)));
        return false;
    }
    // The mode changes before the entries go in. InsertEntries marks the list as modified, but in
    // CD mode SavePrompt does not ask about that.
    ReplaceList();
    EnterCdMode();
    InsertEntries(entries, 0);
    PostToMainWindow(WM_APP_PLAYLIST_CHANGED);
    return true;
}

bool COrvaneView::LoadPlaylistFile(const QString& path)
{
    // The file is read first: one that cannot be read, or of which no line
    // names an entry (another kind of file), leaves the list.
    const std::optional<std::u16string> text = ReadPlaylistText(path.toStdU16String());
    // An unreadable file gives empty lines, so both cases share one test. No entries with 3
    // skipped lines is refused; 2 entries with 3 skipped lines loads, and the skipped ones are
    // reported at the end. An empty file, with nothing skipped, loads as an empty list.
    const PlaylistLines lines = text ? ParsePlaylistText(*text) : PlaylistLines{};
    if (!text || (lines.entries.empty() && lines.skippedLines > 0)) {
        ReportProblem(QStringLiteral("Cannot read the playlist \"%1\".").arg(path));
        return false;
    }
    // Needed because the loop below pumps messages: a drop that arrives meanwhile waits until the
    // scope ends.
    const CEditScope edit(*this);
    ReplaceList();
    LeaveCdMode();
    // Declared outside the block, so the report is made after the wait cursor has gone.
    std::vector<DroppedPlaylistEntry> dropped;
    {
        const CWaitScope wait(window());
        // The callback adds just the row at the index it is given; the store's side is the work of
        // AppendPlaylistEntries.
        dropped = AppendPlaylistEntries(lines.entries, [this](const TrackInfo& entry, int index) {
            InsertPlaylistRow(entry, index);
            PumpMessages();
        });
    }
    RememberPlaylistFile(path);
    PostToMainWindow(WM_APP_PLAYLIST_CHANGED);
    if (const QString leftOut = PlaylistLeftOutText(path, dropped, lines.skippedLines); !leftOut.isEmpty())
        ReportProblem(leftOut);
    return true;
}

void COrvaneView::AppendFiles(const QStringList& paths)
{
    const CEditScope edit(*this);
    std::vector<NotListedFile> notListed;
    {
        const CWaitScope wait(window());
        for (const QString& path : paths) {
            // The count is read anew for each file, so a file goes after the rows of the one
            // before it.
            AddFileToPlaylist(AbsolutePath(path), m_wndPlaylist->GetItemCount(), &notListed);
            PumpMessages();
        }
    }
    ReportNotListed(notListed);
}

void COrvaneView::AddFiles(const QStringList& paths, int index)
{
    // Outlives the edit scope: the waiting edits run at the end of the block, and the files are
    // reported after that.
    std::vector<NotListedFile> notListed;
    {
        const CEditScope edit(*this);
        const CWaitScope wait(window());
        for (const QString& path : paths) {
            const std::u16string wide = AbsolutePath(path);
            if (IsCdDrivePath(wide)) {
                // If the listener cancels or the disc cannot be read, index stays and the next
                // file goes in at the same place. After a replaced list it is the new end, so
                // later files follow the new entries.
                if (SavePrompt() && OpenAudioCd(wide))
                    index = PlaylistSize();
            } else if (IsPlaylistFile(path)) {
                // A changed list is not replaced unasked.
                if (SavePrompt() && LoadPlaylistFile(QString::fromStdU16String(wide)))
                    index = PlaylistSize();
            } else {
                // An ordinary file ends the CD mode, which opens the list to drags and drops
                // again.
                LeaveCdMode();
                // Starting at index 2, files that give 1, 0 and 3 entries move the position to 3,
                // 3 and 6, which keeps the files in their given order.
                index += AddFileToPlaylist(wide, index, &notListed);
                PumpMessages();
            }
        }
    }
    ReportNotListed(notListed);
    PostToMainWindow(WM_APP_PLAYLIST_CHANGED);
    PostToPlayThread(WM_APP_PLAYLIST_CHANGED, 0, 0);
}

void COrvaneView::OnDropFiles(const QStringList& paths, const QPoint& dropPoint)
{
    if (m_nEditDepth > 0) {
        // The arguments are captured by value, since the references are gone when the edit runs.
        // The drop point is turned into a row at that time, on the list as it then stands.
        m_pendingEdits.push_back([this, paths, dropPoint] { OnDropFiles(paths, dropPoint); });
        return;
    }
    // The shell's order: case ignored, runs of digits by their value, on the
    // whole path. (The C locale's collator would ignore the numeric mode.)
    QStringList sorted = paths;
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // "Track 2" comes before "Track 10". Paths that compare equal keep the order in which they
    // were dropped.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    // A negative row means that the point hit none; the files then go to the end.
    const int row = m_wndPlaylist->HitTest(dropPoint);
    AddFiles(sorted, row >= 0 ? row : m_wndPlaylist->GetItemCount());
}

void COrvaneView::OnFileOpen()
{
    if (!SavePrompt())
        return;
    const QStringList paths = m_fileChooser.openFiles(window(), QStringLiteral("Open"), BuildOpenFileFilter());
    if (paths.isEmpty())
        return;
    // The files are listed first: when none of them can be, the list stays.
    const CEditScope edit(*this);
    // The entries are gathered here and not in the list, so that the old list is untouched until
    // at least one file has given an entry.
    std::vector<TrackInfo> entries;
    std::vector<NotListedFile> notListed;
    {
        const CWaitScope wait(window());
        for (const QString& path : paths) {
            const std::u16string wide = AbsolutePath(path);
            FileListing listing = ListFile(wide);
            if (listing.failure)
                notListed.push_back({wide, *listing.failure});
            // The entries are moved out of the listing, which is not used again.
            entries.insert(entries.end(), std::make_move_iterator(listing.entries.begin()),
                           std::make_move_iterator(listing.entries.end()));
            PumpMessages();
        }
    }
    if (entries.empty()) {
        ReportProblem(NothingListedText(notListed));
        return;
    }
    // The list is emptied before the mode and the new entries are set; InsertEntries then fills
    // from row 0.
    ReplaceList();
    LeaveCdMode();
    InsertEntries(entries, 0);
    ReportNotListed(notListed);
    PostToMainWindow(WM_APP_PLAYLIST_CHANGED);
}

void COrvaneView::OnFileOpenAudioCd()
{
    if (!SavePrompt())
        return;
    const std::u16string drive = m_fileChooser.chooseCdDrive(window());
    // An empty name means that no drive was chosen.
    if (!drive.empty())
        OpenAudioCd(drive);
}

void COrvaneView::OnFileAddFile()
{
    // The menu item is grey in CD mode too; this covers a command that arrives in another way.
    if (m_bCdMode != 0)
        return;
    const QStringList paths = m_fileChooser.openFiles(window(), QStringLiteral("Add file"), BuildOpenFileFilter());
    if (paths.isEmpty())
        return;
    AppendFiles(paths);
    PostToPlayThread(WM_APP_PLAYLIST_CHANGED, 0, 0);
    PostToMainWindow(WM_APP_PLAYLIST_CHANGED);
}

void COrvaneView::OnFileRemoveFile()
{
    const int rows = m_wndPlaylist->GetItemCount();
    if (rows == 0)
        return;
    // Also while a Play request is still on its way to the play thread.
    const bool bPlaying = m_nPlayingRow != -1 || IsTrackLoaded() || IsBusy();
    bool bPlayingGone = false;
    bool bRemoved = false;
    // Runs from the end, so that a removal does not shift the rows still to be looked at: with
    // rows 2 and 5 selected, 5 goes first and 2 is still row 2.
    for (int n = rows - 1; n >= 0; --n) {
        if (!m_wndPlaylist->IsItemSelected(n))
            continue;
        m_wndPlaylist->DeleteItem(n);
        m_wndPlaylist->repaint();
        // The store gets a pointer to a copy, so the loop counter stays as it is whatever is
        // written there.
        int index = n;
        const bool bWasCurrent = RemovePlaylistEntry(&index);
        g_bPlaylistModified = 1;
        bRemoved = true;
        bPlayingGone = bPlayingGone || (bWasCurrent && m_nPlayingRow != -1);
    }
    // A removed playing entry stops the playback; otherwise a running one is told to look at the
    // list again. The two messages exclude each other.
    if (bPlayingGone)
        PostToPlayThread(WM_APP_STOP, 1, 0);
    else if (bPlaying && bRemoved)
        // The entry queued to follow may be gone, and the playing entry's
        // index may have moved: the play thread looks again.
        PostToPlayThread(WM_APP_PLAYLIST_CHANGED, 0, 0);
    // An emptied CD list becomes an ordinary empty one. The mode is left first, because
    // ShowStoppedState enables Add and Save by m_bCdMode.
    if (m_bCdMode != 0 && m_wndPlaylist->GetItemCount() == 0) {
        LeaveCdMode();
        ShowStoppedState();
    }
    PostToMainWindow(WM_APP_PLAYLIST_CHANGED);
    FollowPlayingEntry();
}

void COrvaneView::OnFileNewPlaylist()
{
    if (!SavePrompt())
        return;
    ReplaceList();
    LeaveCdMode();
    RememberPlaylistFile(QString());
    // Comes after LeaveCdMode, so that Add and Save are enabled for the new list.
    ShowStoppedState();
    PostToMainWindow(WM_APP_PLAYLIST_CHANGED);
}

void COrvaneView::OnFileLoadPlaylist()
{
    if (!SavePrompt())
        return;
    const QString path = m_fileChooser.openPlaylist(window(), QStringLiteral("Load playlist"));
    if (!path.isEmpty())
        LoadPlaylistFile(path);
}

void COrvaneView::OnFileSavePlaylist()
{
    if (m_bCdMode == 0)
        SavePlaylistAs();
}

// The path is remembered only after the file was written, so a failed save does not change what
// the next dialog offers.
bool COrvaneView::SavePlaylistAs()
{
    const QString initial = QString::fromStdU16String(m_services.configHolder.GetConfig()->m_File.value);
    const QString path = m_fileChooser.savePlaylist(window(), QStringLiteral("Save playlist"), initial);
    if (path.isEmpty())
        return false;
    std::error_code error;
    if (!WritePlaylistFile(path.toStdU16String(), error)) {
        // The old file, the modified mark and the remembered path stay.
        const QString reason = error ? QString::fromStdString(error.message()) : QStringLiteral("unknown error");
        ReportProblem(QStringLiteral("Cannot save the playlist \"%1\": %2.").arg(path, reason));
        return false;
    }
    RememberPlaylistFile(path);
    return true;
}

void COrvaneView::OnPlaylistKeyDown(int key)
{
    if (key == Qt::Key_Delete)
        OnFileRemoveFile();
}

// Moves the selected rows so that they stand together before insertIndex, first in the store and
// then in the list. With rows A B C D E, B and D selected and insertIndex 2: D is deleted (A B C
// E), the copies go in at 2 (A B B D C E), and the old B at row 1 is deleted, which leaves A B D C
// E.
void COrvaneView::OnListMove(int insertIndex)
{
    if (m_bCdMode != 0)
        return;
    if (m_nEditDepth > 0) {
        m_pendingEdits.push_back([this, insertIndex] { OnListMove(insertIndex); });
        return;
    }
    const std::vector<int> selected = m_wndPlaylist->GetSelectedRows();
    if (selected.empty())
        return;
    // The item count itself is allowed and means the end of the list.
    insertIndex = std::clamp(insertIndex, 0, m_wndPlaylist->GetItemCount());
    struct RowCopy {
        int image;
        std::array<QString, 3> texts;
    };
    // Copied before anything moves, since the texts are read by the old row numbers.
    std::vector<RowCopy> copies;
    for (int row : selected)
        copies.push_back({m_wndPlaylist->GetItemImage(row),
                          {m_wndPlaylist->GetItemText(row, 1), m_wndPlaylist->GetItemText(row, 2),
                           m_wndPlaylist->GetItemText(row, 3)}});
    // The store takes the same old row numbers, so this has to come before any row is deleted.
    MovePlaylistEntries(selected.data(), static_cast<int>(selected.size()), insertIndex);
    g_bPlaylistModified = 1;

    // The rows follow the entries: the selected rows from the insert
    // position on go first, the copies go in before it, then the selected
    // rows above it go.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it >= insertIndex)
            m_wndPlaylist->DeleteItem(*it);
    // Inserted last to first at one index, so that they end up in their former order.
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
        const int at = m_wndPlaylist->InsertItem(insertIndex, QString(), it->image);
        for (int column = 1; column <= 3; ++column)
            m_wndPlaylist->SetItemText(at, column, it->texts[static_cast<size_t>(column - 1)]);
        m_wndPlaylist->SetItemSelected(at, true);
    }
    // These rows lie before the insert position, so the copies have not shifted them.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it < insertIndex)
            m_wndPlaylist->DeleteItem(*it);

    FollowPlayingEntry();
    // The old rows are gone, so what is selected now are the copies; the focus goes to the first
    // of them.
    const std::vector<int> moved = m_wndPlaylist->GetSelectedRows();
    if (!moved.empty())
        m_wndPlaylist->SetFocusedItem(moved.front());
    PostToPlayThread(WM_APP_PLAYLIST_CHANGED, 0, 0);
    PostToMainWindow(WM_APP_PLAYLIST_CHANGED);
}
