/*
 * Connects the play thread's reports to the display and the menu's commands to the view.
 * PostToMainWindow turns each report into a queued call, HandleMessage sorts it on the interface
 * thread, and the On... handlers update the playing state and pass the result to the view, its
 * LCD, seek bar and progress bar. The time text combines the elapsed seconds with the list total
 * that OnPlaylistChanged last computed. On shutdown the play thread stops first, then the view is
 * torn down, and the plug-ins are unloaded last.
 */
#include "ui/frame/MainFrame.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>

#include "core/messages/AppMessages.h"
#include "core/play/ThrAudioPlay.h"
#include "core/playlist/PlaylistStore.h"
#include "core/plugin/PluginRegistry.h"
#include "core/source/TrackInfo.h"
#include "ui/commands/AppStrings.h"
#include "ui/commands/CommandIds.h"
#include "ui/commands/MainMenu.h"
#include "ui/controls/StatusTextArea.h"
#include "ui/lcd/LcdDisplayAreaCtrl.h"
#include "ui/seekbar/SeekbarSliderCtrl.h"
#include "ui/skin/SkinImages.h"
#include "ui/skin/SkinResources.h"
#include "ui/view/OrvaneView.h"
#include "ui/view/PlaylistRowText.h"

CMainFrame::CMainFrame(IAppConfigHolder& configHolder, IAppErrorManager& errors, std::filesystem::path pluginFolder,
                       QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QString::fromLatin1(app_strings::kWindowClass));
    setWindowTitle(QString::fromLatin1(app_strings::kAppTitle));
    skin::InitSkinResources();
    QIcon icon;
    icon.addFile(QString::fromLatin1(skin::kAppIcon));
    icon.addFile(QString::fromLatin1(skin::kAppIcon256));
    setWindowIcon(icon);
    // Not resizable, not maximisable: the client area is the form.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);

    menuBar()->setNativeMenuBar(false);
    // The menu must exist before the view, which is given a reference to it.
    m_pMenu = new CMainMenu(*menuBar(), this);
    connect(m_pMenu, &CMainMenu::commandIssued, this, &CMainFrame::OnMenuCommand);
    // The four playback requests are greyed while one is on its way.
    connect(m_pMenu->Popup(MENU_POS_PLAYBACK), &QMenu::aboutToShow, this, &CMainFrame::UpdatePlaybackCommands);

    m_pView = new COrvaneView(ViewServices{configHolder, errors, *this, std::move(pluginFolder)}, *m_pMenu, this);
    setCentralWidget(m_pView);
    // Ties the frame's size to the layout's size hint, so the user cannot drag it to another size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

CMainFrame::~CMainFrame()
{
    // The play thread ends before the plug-ins it may be using go.
    m_pView->StopPlayThread();
    // closeEvent has already run OnDestroy when the window was closed; this covers a frame
    // destroyed without being closed.
    if (!m_bClosed)
        m_pView->OnDestroy();
    UnloadPlugins();
}

void CMainFrame::OnInitialUpdate()
{
    m_pView->OnInitialUpdate();
    // Must follow the view's update, which places the controls that the size is computed from.
    adjustSize();
}

void CMainFrame::PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t)
{
    // The record of a started track belongs to the receiver from now on; it
    // goes with the queued call also when the window is gone first.
    std::shared_ptr<const TrackStartedInfo> info;
    if (message == WM_APP_PLAY_STARTED)
        info.reset(reinterpret_cast<const TrackStartedInfo*>(wParam));
    // Queued even when the caller is on the interface thread: the poster never waits for the
    // handler, and reports keep their order.
    QMetaObject::invokeMethod(
        this, [this, message, wParam, info] { HandleMessage(message, wParam, info.get()); }, Qt::QueuedConnection);
}

void CMainFrame::HandleMessage(uint32_t message, uintptr_t wParam, const TrackStartedInfo* info)
{
    switch (message) {
    case WM_APP_PLAY_STARTED:
        if (info != nullptr)
            OnPlayStarted(*info);
        break;
    case WM_APP_PLAY_STOPPED:
        OnPlayStopped();
        break;
    case WM_APP_PLAY_STATE:
        OnPlayStateChanged(wParam != 0);
        break;
    case WM_APP_POSITION:
        OnPlayPosition(static_cast<int>(wParam));
        break;
    case WM_APP_LOAD_PROGRESS:
        OnLoadProgress(static_cast<unsigned>(wParam));
        break;
    case WM_APP_PLAYLIST_CHANGED:
        OnPlaylistChanged();
        break;
    default:
        break;
    }
}

void CMainFrame::OnPlayStarted(const TrackStartedInfo& info)
{
    m_bPlaying = true;
    m_nElapsedSeconds = 0;
    // Edits since the report keep the play position on the started entry.
    m_nPlayingEntry = PlaylistSize() > 0 ? GetCurrentEntryIndex() : info.entryIndex;
    TrackInfo entry;
    GetPlaylistEntry(m_nPlayingEntry, entry);
    m_pView->OnPlayStarted(info.entryIndex, info.lengthSeconds, info.userFlag);
    // The display reads the entry during this call and keeps only indexes, so a local entry is
    // enough.
    m_pView->Lcd().SetTrackFormat(&entry);
    UpdateLcdTime(0);
    // The device cannot be changed while a track plays.
    m_pMenu->SetPopupEnabled(MENU_POS_CONFIGURE, false);
}

void CMainFrame::OnPlayStopped()
{
    m_bPlaying = false;
    m_nElapsedSeconds = 0;
    m_pView->Lcd().SetTrackFormat(nullptr);
    UpdateLcdTime(0);
    UpdateTimeText(0);
    m_pView->OnPlayStopped();
    m_pMenu->SetPopupEnabled(MENU_POS_CONFIGURE, true);
}

void CMainFrame::OnPlayStateChanged(bool bPlaying)
{
    m_pView->OnPlayStateChanged(bPlaying);
}

void CMainFrame::OnPlayPosition(int seconds)
{
    m_nElapsedSeconds = seconds;
    // While the user drags the slider, reports must not pull it back; the two time displays still
    // advance.
    if (!m_pView->SeekHelper().IsTracking())
        m_pView->SeekBar().SetPos(seconds);
    UpdateLcdTime(seconds);
    // The LCD shows the time within the track, this text the time within the list: 30 seconds into
    // a track that follows 100 seconds of others gives 130.
    UpdateTimeText(int64_t{seconds} + GetPlaylistSecondsBeforeCurrent());
}

void CMainFrame::OnLoadProgress(unsigned percent)
{
    if (percent > 100)
        return;
    TrackInfo entry;
    // A report is dropped when the playing entry can no longer be fetched or its nSourceType is 0.
    if (GetPlaylistEntry(m_nPlayingEntry, entry) != 0 || entry.nSourceType == 0)
        return;
    UpdateLoadProgress(percent);
}

void CMainFrame::UpdateLoadProgress(unsigned percent)
{
    QProgressBar& progress = m_pView->Progress();
    if (percent >= 100) {
        progress.hide();
        // Loading may finish with no track playing, so the seek bar is enabled again only during
        // playback.
        m_pView->SeekBar().setEnabled(m_bPlaying);
        m_pView->UpdateTitle(-1);
    } else {
        progress.show();
        progress.setValue(static_cast<int>(percent));
        m_pView->SeekBar().setEnabled(false);
        m_pView->UpdateTitle(static_cast<int>(percent));
    }
}

void CMainFrame::OnPlaylistChanged()
{
    int64_t total = 0;
    int entries = 0;
    {
        // The lock covers only the walk over the list, giving a total and a count from the same
        // state. It is released before the position queries and the display update below.
        PlaylistLock lock;
        entries = static_cast<int>(g_Playlist.size());
        for (const TrackInfo& entry : g_Playlist)
            total += LengthSeconds(entry.nLength);
    }
    m_nTotalSeconds = total;
    int64_t elapsed = 0;
    // With nothing playing or an empty list the elapsed part restarts at 0, while the total is
    // still refreshed.
    if (m_bPlaying && entries > 0) {
        // Edits keep the play position on the playing entry; its index may move.
        m_nPlayingEntry = GetCurrentEntryIndex();
        elapsed = int64_t{GetPlaylistSecondsBeforeCurrent()} + m_nElapsedSeconds;
    }
    UpdateTimeText(elapsed);
}

void CMainFrame::UpdateTimeText(int64_t seconds)
{
    m_pView->SetTimeText(ClockText(seconds) + QStringLiteral(" / ") + ClockText(m_nTotalSeconds));
}

void CMainFrame::UpdateLcdTime(int seconds)
{
    // Negative times show as 0. Example: 3725 seconds gives 5 seconds, 125 / 60 = 2 minutes and 1
    // hour.
    const unsigned s = static_cast<unsigned>(std::max(seconds, 0));
    m_pView->Lcd().SetTime(s % 60, s % 3600 / 60, s / 3600);
}

void CMainFrame::UpdatePlaybackCommands()
{
    const CThrAudioPlay* thread = m_pView->PlayThread();
    // Without a play thread no request can be pending, so the commands stay enabled.
    const bool bEnabled = thread == nullptr || thread->m_bBusy.load() == 0;
    for (int id : {ID_PLAYBACK_PREVIOUS, ID_PLAYBACK_NEXT, ID_PLAYBACK_PLAY, ID_PLAYBACK_PAUSE})
        m_pMenu->SetEnabled(id, bEnabled);
}

void CMainFrame::OnMenuCommand(int id)
{
    if (id == ID_APP_ABOUT) {
        emit appCommand(id);
        return;
    }
    if (id == ID_APP_EXIT) {
        // Goes through closeEvent, so the menu's exit offers to save just as the close box does.
        close();
        return;
    }
    m_pView->OnCommand(id);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!m_bClosed) {
        // A changed list may be saved; the window closes whatever the
        // answer, unless the save failed: the list would be lost.
        if (!m_pView->SavePrompt()) {
            event->ignore();
            return;
        }
        // Set once the close is certain: a second close event skips the prompt and the teardown,
        // and the destructor skips OnDestroy.
        m_bClosed = true;
        m_pView->StopPlayThread();
        m_pView->OnDestroy();
    }
    event->accept();
}
