// The view's transport and context commands.

#include <QMenu>

#include "core/globals/CoreSettings.h"
#include "core/messages/AppMessages.h"
#include "core/play/ThrAudioPlay.h"
#include "core/playlist/PlaylistStore.h"
#include "core/settings/AppConfigHolder.h"
#include "platform/threads/MainWindowPoster.h"
#include "ui/commands/AppMessageBox.h"
#include "ui/commands/AppStrings.h"
#include "ui/commands/CommandIds.h"
#include "ui/commands/MainMenu.h"
#include "ui/dialogs/DlgConfig.h"
#include "ui/playlist/ExListCtrl.h"
#include "ui/view/OrvaneView.h"

// The common entry for menu, buttons and context menu. An id without a case is ignored, so a new
// command needs its case here as well as its menu item.
void COrvaneView::OnCommand(int id)
{
    switch (id) {
    case ID_PLAYBACK_STOP:
        OnPlaybackStop();
        break;
    case ID_PLAYBACK_PAUSE:
        OnPlaybackPause();
        break;
    case ID_PLAYBACK_PLAY:
        OnPlaybackPlay();
        break;
    case ID_PLAYBACK_PREVIOUS:
        OnPlaybackPrevious();
        break;
    case ID_PLAYBACK_NEXT:
        OnPlaybackNext();
        break;
    case ID_PLAYBACK_SHUFFLE:
        OnPlaybackShuffle();
        break;
    case ID_ORDER_DEFAULT:
        OnOrder(id, REPEAT_OFF);
        break;
    case ID_ORDER_REPEATPLAYLIST:
        OnOrder(id, REPEAT_PLAYLIST);
        break;
    case ID_ORDER_REPEATTITLE:
        OnOrder(id, REPEAT_TITLE);
        break;
    case ID_CONFIGURE_DEVICE:
        OnConfigureDevice();
        break;
    case ID_POPUP_PLAY:
        OnPopupPlay();
        break;
    case ID_POPUP_PROPERTIES:
        OnPopupProperties();
        break;
    case ID_FILE_OPEN:
        OnFileOpen();
        break;
    case ID_FILE_OPENAUDIOCD:
        OnFileOpenAudioCd();
        break;
    case ID_FILE_ADDFILE:
        OnFileAddFile();
        break;
    case ID_FILE_REMOVEFILE:
        OnFileRemoveFile();
        break;
    case ID_FILE_NEWPLAYLIST:
        OnFileNewPlaylist();
        break;
    case ID_FILE_LOADPLAYLIST:
        OnFileLoadPlaylist();
        break;
    case ID_FILE_SAVEPLAYLIST:
        OnFileSavePlaylist();
        break;
    default:
        break;
    }
}

// Returns false when there is no thread, that is before OnInitialUpdate has created it and after
// StopPlayThread. The observer is called before the message is posted, so a caller that wants the
// busy flag seen must set it first.
bool COrvaneView::PostToPlayThread(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!m_pPlayThread)
        return false;
    if (m_messageObserver)
        m_messageObserver(message, wParam, lParam, m_pPlayThread->m_bBusy.load());
    return m_pPlayThread->PostThreadMessage(message, wParam, lParam);
}

void COrvaneView::PostToMainWindow(uint32_t message)
{
    m_services.mainWindow.PostToMainWindow(message, 0, 0);
}

// Also false when there is no thread, so callers that go on to use m_pPlayThread test the pointer
// themselves.
bool COrvaneView::IsBusy() const
{
    return m_pPlayThread && m_pPlayThread->m_bBusy.load() != 0;
}

bool COrvaneView::CheckDevice()
{
    if (!m_services.configHolder.GetConfig()->m_Device.value.empty())
        return true;
    ShowAppMessageBox(this, QString::fromLatin1(app_strings::kNoDevice));
    return false;
}

// Does not ask IsBusy, so a stop can be requested while a Play request is still under way.
void COrvaneView::OnPlaybackStop()
{
    PostToPlayThread(WM_APP_STOP, 1, 0);
}

void COrvaneView::OnPlaybackPause()
{
    // A paused track counts as loaded, so the same message goes out for a second press during a
    // pause.
    if (IsTrackLoaded())
        PostToPlayThread(WM_APP_PAUSE, 1, 0);
}

void COrvaneView::OnPlaybackPlay()
{
    // Tested before CheckDevice, so a press that is ignored anyway brings up no message box.
    if (!m_pPlayThread || IsBusy())
        return;
    if (!CheckDevice())
        return;
    if (PlaylistSize() == 0)
        return;
    const int entry = GetCurrentEntryIndex();
    // Set here and not left to the play thread: a second click before the thread has taken up the
    // message is then already refused by IsBusy.
    m_pPlayThread->m_bBusy = 1;
    PostToPlayThread(WM_APP_PLAY, static_cast<uintptr_t>(entry), 1);
}

// Unlike Play, Previous and Next do not ask IsBusy, so quick presses are posted one after the
// other. They set the flag, which holds Play back meanwhile.
void COrvaneView::OnPlaybackPrevious()
{
    if (!m_pPlayThread)
        return;
    m_pPlayThread->m_bBusy = 1;
    PostToPlayThread(WM_APP_PREV, 1, 0);
}

void COrvaneView::OnPlaybackNext()
{
    if (!m_pPlayThread)
        return;
    m_pPlayThread->m_bBusy = 1;
    PostToPlayThread(WM_APP_NEXT, 1, 0);
}

// The menu's check mark is the view's record of the shuffle state; the new state is derived from
// it and sent along as 1 or 0.
void COrvaneView::OnPlaybackShuffle()
{
    const bool bShuffle = !m_menu.IsChecked(ID_PLAYBACK_SHUFFLE);
    m_menu.SetChecked(ID_PLAYBACK_SHUFFLE, bShuffle);
    PostToPlayThread(WM_APP_SHUFFLE, bShuffle ? 1 : 0, 0);
}

void COrvaneView::OnOrder(int id, int repeatMode)
{
    // Choosing the order that is already checked sends nothing.
    if (m_menu.IsChecked(id))
        return;
    m_menu.CheckRadio(id);
    PostToPlayThread(WM_APP_REPEAT, static_cast<uintptr_t>(repeatMode), 0);
}

// The values are written to the core's globals before the message is posted, so the play thread
// finds the new ones when it handles it.
void COrvaneView::ApplyConfig(const CAppConfigData& config, bool bNotify)
{
    g_strDeviceName.Set(config.m_Device.value);
    g_nDecodeMode = config.m_DecodeMode.value;
    g_nRamMode = config.m_RamMode.value;
    g_bMp3Gapless = config.m_Mp3Gapless.value ? 1 : 0;
    if (bNotify)
        PostToPlayThread(WM_APP_DEVICE_CHANGED, 0, 0);
}

void COrvaneView::OnConfigureDevice()
{
    // The device is not changed under a playing track.
    if (IsTrackLoaded())
        return;
    std::shared_ptr<CAppConfigData>& config = m_services.configHolder.GetConfig();
    // The dialog works on a copy of the settings. Cancel returns before the copy is written back,
    // so the current settings stay as they were.
    CDlgConfig dialog(window());
    *dialog.m_pConfig = *config;
    if (dialog.exec() != QDialog::Accepted)
        return;
    *config = *dialog.m_pConfig;
    config->Save();
    ApplyConfig(*config, true);
}

void COrvaneView::OnPopupPlay()
{
    // CheckDevice comes last because it may show a message box, which should not appear when the
    // command is ignored for another reason.
    if (!m_pPlayThread || IsBusy() || !CheckDevice())
        return;
    const std::vector<int> selected = m_wndPlaylist->GetSelectedRows();
    if (selected.empty())
        return;
    m_pPlayThread->m_bBusy = 1;
    // The context menu offers Play for a single selected row; were several selected, the last one
    // in the list of rows would play.
    PostToPlayThread(WM_APP_PLAY, static_cast<uintptr_t>(selected.back()), 1);
}

void COrvaneView::OnPopupProperties()
{
    // The one selected row, checked against the store.
    const std::vector<int> selected = m_wndPlaylist->GetSelectedRows();
    if (selected.size() != 1 || selected.front() >= PlaylistSize())
        return;
    TrackInfo entry;
    // A result other than 0 means that no entry was read; the dialog then keeps what it has.
    if (GetPlaylistEntry(selected.front(), entry) != 0)
        return;
    SetTrackInfo(entry, *m_dlgProperty);
    m_dlgProperty->show();
    m_dlgProperty->raise();
}

// Offers Play and Properties for one selected row and just Remove for several. The viewport starts
// below the column header, so the header's height is taken off: with a header of 24 pixels, a
// click at y 60 is at y 36 of the viewport.
void COrvaneView::OnPlaylistRClick(const QPoint& clientPoint)
{
    const int selected = m_wndPlaylist->GetSelectedCount();
    if (selected == 0)
        return;
    QMenu menu(this);
    if (selected == 1) {
        QAction* play = menu.addAction(QStringLiteral("Play"));
        play->setData(ID_POPUP_PLAY);
        // OnPopupPlay asks IsBusy again, since the state can change while the menu is open.
        play->setEnabled(!IsBusy());
        menu.addSeparator();
    }
    menu.addAction(QStringLiteral("Remove"))->setData(ID_FILE_REMOVEFILE);
    if (selected == 1) {
        menu.addSeparator();
        menu.addAction(QStringLiteral("Properties"))->setData(ID_POPUP_PROPERTIES);
    }
    // Client points start at the top of the column header.
    const QPoint global = m_wndPlaylist->viewport()->mapToGlobal(
        clientPoint - QPoint(0, m_wndPlaylist->GetHeaderCtrl()->height()));
    // The result is null when the menu is closed without a choice.
    if (QAction* chosen = menu.exec(global))
        OnCommand(chosen->data().toInt());
}

void COrvaneView::OnPlaylistDblClk(int row)
{
    // A row outside the store, such as a negative one, starts nothing.
    if (row < 0 || row >= PlaylistSize() || !m_pPlayThread || IsBusy() || !CheckDevice())
        return;
    // The row is marked when the play thread reports that it plays.
    m_pPlayThread->m_bBusy = 1;
    PostToPlayThread(WM_APP_PLAY, static_cast<uintptr_t>(row), 1);
}
