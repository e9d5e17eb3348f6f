#include "view/OrvaneView.h"

#include <QCollator>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QToolTip>

#include <algorithm>

#include "AppMessages.h"
#include "CoreSettings.h"
#include "MusicDataCDDA.h"
#include "MusicDataStatus.h"
#include "PlaylistStore.h"
#include "PluginRegistry.h"
#include "SourceForFile.h"
#include "ThrAudioPlay.h"
#include "commands/AppMessageBox.h"
#include "commands/AppStrings.h"
#include "commands/CommandIds.h"
#include "commands/MainMenu.h"
#include "controls/CustomButton.h"
#include "controls/CustomLED.h"
#include "controls/LoadPngResource.h"
#include "controls/StatusTextArea.h"
#include "dialogs/DlgConfig.h"
#include "dialogs/DlgProperty.h"
#include "lcd/LcdDisplayAreaCtrl.h"
#include "playlist/ExListCtrl.h"
#include "seekbar/ScrollCode.h"
#include "seekbar/SeekbarSliderCtrl.h"
#include "settings/AppConfigHolder.h"
#include "skin/SkinImages.h"
#include "skin/SkinResources.h"
#include "threads/MainWindowPoster.h"
#include "view/PlaylistRowText.h"

namespace {

QImage SkinImage(const char* path)
{
    return QImage(QString::fromLatin1(path));
}

// The light grey of the panel's engravings, for the time text.
const QColor kTimeTextColor(205, 210, 216);

}  // namespace

COrvaneView::COrvaneView(ViewServices services, CMainMenu& menu, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_menu(menu), m_seekHelper(this)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

COrvaneView::~COrvaneView()
{
    // Nothing may outlive the view that the play thread uses.
    StopPlayThread();
}

// --- Start-up ------------------------------------------------------------------

void COrvaneView::OnInitialUpdate()
{
    // The core opens the device named in the settings when its play thread
    // starts, so the settings go into the core first.
    ApplyConfig(*m_services.configHolder.GetConfig(), false);
    UpdateTitle(-1);

    m_dlgProperty = new CDlgProperty(this);
    m_dlgProperty->hide();

    skin::InitSkinResources();
    m_skin = SkinImage(skin::kBackground);

    PlaceSeekBar();
    m_wndProgress = new QProgressBar(this);
    m_wndProgress->setRange(0, 100);
    m_wndProgress->setValue(0);
    m_wndProgress->setTextVisible(false);
    m_wndProgress->setGeometry(206, 525, 300, 10);
    m_wndProgress->hide();
    PlaceDisplay();
    PlaceButtons();
    PlaceLamps();
    m_wndSeekBar->setEnabled(false);
    PlaceTimeText();
    PlacePlaylist();

    m_menu.CheckRadio(ID_ORDER_DEFAULT);
    ShowStoppedState();

    LoadPlugins(m_services.pluginFolder);
    m_wndPlaylist->EnableFileDrop(true);

    m_pPlayThread = std::make_unique<CThrAudioPlay>(m_services.mainWindow, m_services.errors);
    m_pPlayThread->Start();
    PostToPlayThread(WM_APP_DEVICE_CHANGED, 0, 0);
    update();
}

void COrvaneView::PlaceSeekBar()
{
    m_wndSeekBar = new CSeekbarSliderCtrl(this);
    m_wndSeekBar->SetListener(this);
    m_wndSeekBar->SetMargins(QMargins(0, 11, 0, 10));
    m_wndSeekBar->UpdateHitArea();
    // The channel (212, 142)-(488, 172) and the window (179, 124)-(521, 156),
    // right and bottom edges outside.
    m_wndSeekBar->SetChannelRect(QRect(QPoint(212, 142), QPoint(487, 171)));
    m_wndSeekBar->SetWindowRect(QRect(QPoint(179, 124), QPoint(520, 155)));
    m_wndSeekBar->UpdateHitArea();
    m_wndSeekBar->setGeometry(m_wndSeekBar->GetWindowRect());
    m_wndSeekBar->SetThumbImages(LoadPngResource(QString::fromLatin1(skin::kSeekThumb)),
                                 LoadPngResource(QString::fromLatin1(skin::kSeekThumbPressed)));
    m_wndSeekBar->SetParentBackground(m_skin);
    connect(m_wndSeekBar, &CSeekbarSliderCtrl::hScroll, this,
            [this](int code, int pos) { m_seekHelper.ProcessHScroll(code, pos, m_wndSeekBar); });
}

void COrvaneView::PlaceDisplay()
{
    m_wndLcd = new CLcdDisplayAreaCtrl(this);
    m_wndLcd->SetFormatOffImage(SkinImage(skin::kLcdFormatOff));
    m_wndLcd->SetFormatOnImage(SkinImage(skin::kLcdFormatOn));
    m_wndLcd->SetRatesImage(SkinImage(skin::kLcdRates));
    m_wndLcd->SetBitsImage(SkinImage(skin::kLcdBits));
    m_wndLcd->SetDigitsImage(SkinImage(skin::kLcdDigits));
    m_wndLcd->setGeometry(211, 52, CLcdDisplayAreaCtrl::kWidth, CLcdDisplayAreaCtrl::kHeight);
    m_wndLcd->SetParentBackground(m_skin);
}

void COrvaneView::PlaceButtons()
{
    struct Place {
        int id;
        QRect rect;
    };
    // Stop, Play, Pause, Previous, Next.
    const std::array<Place, 5> places{{
        {ID_PLAYBACK_STOP, QRect(530, 118, 24, 24)},
        {ID_PLAYBACK_PLAY, QRect(579, 118, 24, 24)},
        {ID_PLAYBACK_PAUSE, QRect(628, 118, 24, 24)},
        {ID_PLAYBACK_PREVIOUS, QRect(579, 61, 24, 24)},
        {ID_PLAYBACK_NEXT, QRect(628, 61, 24, 24)},
    }};
    const QImage normal = LoadPngResource(QString::fromLatin1(skin::kButton));
    const QImage pressed = LoadPngResource(QString::fromLatin1(skin::kButtonPressed));
    for (size_t i = 0; i < places.size(); ++i) {
        auto* button = new CCustomButton(places[i].id, this);
        button->setGeometry(places[i].rect);
        button->SetImages(normal, pressed);
        button->SetParentBackground(m_skin);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &CCustomButton::commandIssued, this, &COrvaneView::OnCommand);
        m_buttons[i] = button;
    }
}

void COrvaneView::PlaceLamps()
{
    const std::array<QRect, 2> places{QRect(576, 108, 9, 9), QRect(627, 108, 9, 9)};
    const QImage off = LoadPngResource(QString::fromLatin1(skin::kLedOff));
    const QImage on = LoadPngResource(QString::fromLatin1(skin::kLedOn));
    for (size_t i = 0; i < places.size(); ++i) {
        auto* lamp = new CCustomLED(this);
        lamp->setGeometry(places[i]);
        lamp->SetImages(off, on);
        lamp->SetParentBackground(m_skin);
        m_leds[i] = lamp;
    }
}

void COrvaneView::PlaceTimeText()
{
    m_wndTimeText = new CStatusTextArea(this);
    m_wndTimeText->setGeometry(557, 520, 130, 20);
    QPalette palette = m_wndTimeText->palette();
    palette.setColor(QPalette::WindowText, kTimeTextColor);
    m_wndTimeText->setPalette(palette);
    SetTimeText(QStringLiteral("0:00:00 / 0:00:00"));
}

void COrvaneView::PlacePlaylist()
{
    m_wndPlaylist = new CExListCtrl(this);
    m_wndPlaylist->setGeometry(18, 191, 676, 330);
    m_wndPlaylist->InsertColumn(0, QStringLiteral("Playing"), 60);
    m_wndPlaylist->InsertColumn(1, QStringLiteral("Artist"), 165);
    m_wndPlaylist->InsertColumn(2, QStringLiteral("Title"), 340);
    m_wndPlaylist->InsertColumn(3, QStringLiteral("Duration"), 110);
    m_wndPlaylist->m_nMinColumnWidth = 50;
    m_wndPlaylist->SetPlayingMarkImage(LoadPngResource(QString::fromLatin1(skin::kListIcon)));
    m_wndPlaylist->SetDragImage(LoadPngResource(QString::fromLatin1(skin::kDrag)));
    m_wndPlaylist->EnableDragReorder(true);
    connect(m_wndPlaylist, &CExListCtrl::ItemDoubleClicked, this, &COrvaneView::OnPlaylistDblClk);
    connect(m_wndPlaylist, &CExListCtrl::RightClicked, this, &COrvaneView::OnPlaylistRClick);
    connect(m_wndPlaylist, &CExListCtrl::FilesDropped, this, &COrvaneView::OnDropFiles);
}

void COrvaneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_skin.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawImage(0, 0, m_skin);
}

// --- Closing -------------------------------------------------------------------

void COrvaneView::StopPlayThread()
{
    if (!m_pPlayThread)
        return;
    PostToPlayThread(WM_APP_STOP, 0, 1);
    // Joins: the engine, the device and the plug-ins it uses stay until the
    // thread has ended.
    m_pPlayThread->QuitAndJoin();
    m_pPlayThread.reset();
}

void COrvaneView::OnDestroy()
{
    const std::shared_ptr<CAppConfigData>& config = m_services.configHolder.GetConfig();
    const QPoint corner = window()->frameGeometry().topLeft();
    config->m_X.value = corner.x();
    config->m_Y.value = corner.y();
    config->Save();
}

// --- The play thread's reports ------------------------------------------------

void COrvaneView::SetRowImage(int row, int image)
{
    if (row >= 0)
        m_wndPlaylist->SetItemImage(row, image);
}

void COrvaneView::SetLamps(bool bPlay, bool bPause)
{
    m_leds[0]->SetState(bPlay ? 1 : 0);
    m_leds[1]->SetState(bPause ? 1 : 0);
}

void COrvaneView::GreyForPlaying()
{
    for (int id : {ID_FILE_OPEN, ID_FILE_OPENAUDIOCD, ID_FILE_NEWPLAYLIST, ID_FILE_LOADPLAYLIST, ID_FILE_SAVEPLAYLIST,
                   ID_PLAYBACK_SHUFFLE})
        m_menu.SetEnabled(id, false);
    m_menu.SetEnabled(ID_FILE_ADDFILE, m_bCdMode == 0);
}

void COrvaneView::GreyForStopped()
{
    for (int id : {ID_FILE_OPEN, ID_FILE_OPENAUDIOCD, ID_FILE_NEWPLAYLIST, ID_FILE_LOADPLAYLIST, ID_PLAYBACK_SHUFFLE})
        m_menu.SetEnabled(id, true);
    m_menu.SetEnabled(ID_FILE_ADDFILE, m_bCdMode == 0);
    m_menu.SetEnabled(ID_FILE_SAVEPLAYLIST, m_bCdMode == 0);
}

void COrvaneView::ShowPlayingState()
{
    m_menu.SetChecked(ID_PLAYBACK_PLAY, true);
    m_menu.SetChecked(ID_PLAYBACK_STOP, false);
    m_menu.SetChecked(ID_PLAYBACK_PAUSE, false);
    SetLamps(true, false);
    GreyForPlaying();
}

void COrvaneView::ShowStoppedState()
{
    m_menu.SetChecked(ID_PLAYBACK_PLAY, false);
    m_menu.SetChecked(ID_PLAYBACK_STOP, true);
    m_menu.SetChecked(ID_PLAYBACK_PAUSE, false);
    SetLamps(false, false);
    GreyForStopped();
}

void COrvaneView::OnPlayStarted(int entryIndex, int lengthSeconds, int userFlag)
{
    SetRowImage(m_nPlayingRow, 0);
    m_nPlayingRow = entryIndex;
    SetRowImage(m_nPlayingRow, 1);
    m_wndPlaylist->EnsureVisible(m_nPlayingRow);
    if (userFlag != 0) {
        for (int row : m_wndPlaylist->GetSelectedRows())
            m_wndPlaylist->SetItemSelected(row, false);
    }
    ShowPlayingState();
    UpdateTitle(-1);
    m_wndPlaylist->EnableDragReorder(m_bCdMode == 0);
    m_wndPlaylist->EnableFileDrop(m_bCdMode == 0);
    m_wndSeekBar->SetPos(0);
    m_wndSeekBar->SetRangeMax(lengthSeconds);
    m_wndSeekBar->setEnabled(true);
}

void COrvaneView::OnPlayStopped()
{
    SetRowImage(m_nPlayingRow, 0);
    m_nPlayingRow = -1;
    ShowStoppedState();
    UpdateTitle(-1);
    if (m_bCdMode == 0) {
        m_wndPlaylist->EnableDragReorder(true);
        m_wndPlaylist->EnableFileDrop(true);
    }
    m_wndSeekBar->SetPos(0);
    m_wndSeekBar->setEnabled(false);
}

void COrvaneView::OnPlayStateChanged(bool bPlaying)
{
    if (bPlaying) {
        SetRowImage(m_nPlayingRow, 1);
        ShowPlayingState();
    } else {
        // What shows is the state the play thread reported: paused, while
        // the track stays loaded.
        SetRowImage(m_nPlayingRow, 2);
        const bool bPlay = m_menu.IsChecked(ID_PLAYBACK_PLAY);
        m_menu.SetChecked(ID_PLAYBACK_PAUSE, bPlay);
        m_menu.SetChecked(ID_PLAYBACK_STOP, false);
        SetLamps(false, bPlay);
        GreyForPlaying();
    }
    m_wndPlaylist->EnsureVisible(m_nPlayingRow);
}

void COrvaneView::UpdateTitle(int percent)
{
    QString prefix;
    if (m_nPlayingRow >= 0) {
        TrackInfo entry;
        GetPlaylistEntry(m_nPlayingRow, entry);
        const QString name =
            QString::fromStdU16String(entry.strTitle.empty() ? entry.strDisplayName : entry.strTitle);
        prefix = percent < 0 ? QStringLiteral("%1 - ").arg(name)
                             : QStringLiteral("[Loading %1%...] %2 - ").arg(percent).arg(name);
    }
    window()->setWindowTitle(prefix + QString::fromLatin1(app_strings::kAppTitle));
}

void COrvaneView::SetTimeText(const QString& text)
{
    m_strTimeText = text;
    m_wndTimeText->SetWindowText(text);
}

// --- The seek path ---------------------------------------------------------------

void COrvaneView::OnSliderPressed(bool bPressed)
{
    if (bPressed)
        m_seekHelper.ProcessHScroll(SB_THUMBTRACK, m_wndSeekBar->GetPos(), m_wndSeekBar);
}

void COrvaneView::OnSeekBegin(int) {}

void COrvaneView::OnSeekTracking(int nPos, bool bTracking)
{
    // The position the thumb would seek to, beside the cursor.
    if (bTracking && m_wndSeekBar->isVisible())
        QToolTip::showText(QCursor::pos(), SeekTooltipText(nPos), m_wndSeekBar);
}

void COrvaneView::OnSeekEnd(int nPos)
{
    QToolTip::hideText();
    QMetaObject::invokeMethod(this, [this, nPos] { OnSeekRequest(nPos); }, Qt::QueuedConnection);
}

void COrvaneView::OnSeekRequest(int seconds)
{
    if (!m_pPlayThread)
        return;
    m_pPlayThread->m_bBusy = 1;
    PostToPlayThread(WM_APP_SEEK, static_cast<uintptr_t>(std::max(seconds, 0)), 0);
}

QString COrvaneView::SeekTooltipText(int seconds)
{
    const int s = std::max(seconds, 0);
    if (s / 3600 != 0)
        return QString::asprintf("%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return QString::asprintf("%d:%02d", s / 60 % 60, s % 60);
}

// --- Commands ------------------------------------------------------------------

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
    default:
        break;
    }
}

bool COrvaneView::PostToPlayThread(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return m_pPlayThread && m_pPlayThread->PostThreadMessage(message, wParam, lParam);
}

void COrvaneView::PostToMainWindow(uint32_t message)
{
    m_services.mainWindow.PostToMainWindow(message, 0, 0);
}

bool COrvaneView::IsBusy() const
{
    return m_pPlayThread && m_pPlayThread->m_bBusy.load() != 0;
}

bool COrvaneView::HasDevice() const
{
    return !m_services.configHolder.GetConfig()->m_Device.value.empty();
}

void COrvaneView::OnPlaybackStop()
{
    PostToPlayThread(WM_APP_STOP, 1, 0);
}

void COrvaneView::OnPlaybackPause()
{
    if (m_menu.IsChecked(ID_PLAYBACK_PLAY))
        PostToPlayThread(WM_APP_PAUSE, 1, 0);
}

void COrvaneView::OnPlaybackPlay()
{
    if (!m_pPlayThread || IsBusy())
        return;
    if (!HasDevice()) {
        ShowAppMessageBox(this, QString::fromLatin1(app_strings::kNoDevice));
        return;
    }
    if (PlaylistSize() == 0)
        return;
    const int entry = GetCurrentEntryIndex();
    m_pPlayThread->m_bBusy = 1;
    PostToPlayThread(WM_APP_PLAY, static_cast<uintptr_t>(entry), 1);
}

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

void COrvaneView::OnPlaybackShuffle()
{
    const bool bShuffle = !m_menu.IsChecked(ID_PLAYBACK_SHUFFLE);
    m_menu.SetChecked(ID_PLAYBACK_SHUFFLE, bShuffle);
    PostToPlayThread(WM_APP_SHUFFLE, bShuffle ? 1 : 0, 0);
}

void COrvaneView::OnOrder(int id, int repeatMode)
{
    if (m_menu.IsChecked(id))
        return;
    m_menu.CheckRadio(id);
    PostToPlayThread(WM_APP_REPEAT, static_cast<uintptr_t>(repeatMode), 0);
}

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
    std::shared_ptr<CAppConfigData>& config = m_services.configHolder.GetConfig();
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
    if (!m_pPlayThread)
        return;
    if (!HasDevice()) {
        ShowAppMessageBox(this, QString::fromLatin1(app_strings::kNoDevice));
        return;
    }
    const std::vector<int> selected = m_wndPlaylist->GetSelectedRows();
    if (selected.empty())
        return;
    m_pPlayThread->m_bBusy = 1;
    PostToPlayThread(WM_APP_PLAY, static_cast<uintptr_t>(selected.back()), 1);
}

void COrvaneView::OnPopupProperties()
{
    // The one selected row, checked against the store.
    const std::vector<int> selected = m_wndPlaylist->GetSelectedRows();
    if (selected.size() != 1 || selected.front() >= PlaylistSize())
        return;
    TrackInfo entry;
    if (GetPlaylistEntry(selected.front(), entry) != 0)
        return;
    SetTrackInfo(entry, *m_dlgProperty);
    m_dlgProperty->show();
    m_dlgProperty->raise();
}

void COrvaneView::OnPlaylistRClick(const QPoint& clientPoint)
{
    const int selected = m_wndPlaylist->GetSelectedCount();
    if (selected == 0)
        return;
    QMenu menu(this);
    if (selected == 1) {
        QAction* play = menu.addAction(QStringLiteral("Play"));
        play->setData(ID_POPUP_PLAY);
        play->setEnabled(!IsBusy());
        menu.addSeparator();
    }
    menu.addAction(QStringLiteral("Remove"))->setData(ID_FILE_REMOVEFILE);
    if (selected == 1) {
        menu.addSeparator();
        menu.addAction(QStringLiteral("Properties"))->setData(ID_POPUP_PROPERTIES);
    }
    const QPoint global = m_wndPlaylist->viewport()->mapToGlobal(clientPoint);
    if (QAction* chosen = menu.exec(global))
        OnCommand(chosen->data().toInt());
}

void COrvaneView::OnPlaylistDblClk(int row)
{
    if (row < 0 || !m_pPlayThread || IsBusy())
        return;
    SetRowImage(m_nPlayingRow, 0);
    m_nPlayingRow = -1;
    SetRowImage(PlaylistSize() > 0 ? GetCurrentEntryIndex() : 0, 0);
    SetRowImage(row, 1);
    m_pPlayThread->m_bBusy = 1;
    PostToPlayThread(WM_APP_PLAY, static_cast<uintptr_t>(row), 1);
    m_nPlayingRow = row;
}

// --- Adding files -----------------------------------------------------------------

void COrvaneView::InsertPlaylistRow(const TrackInfo& entry, int row)
{
    const int at = m_wndPlaylist->InsertItem(row, QString(), 0);
    m_wndPlaylist->SetItemText(at, 1, QString::fromStdU16String(entry.strArtist));
    m_wndPlaylist->SetItemText(at, 2, TitleText(entry));
    m_wndPlaylist->SetItemText(at, 3, DurationText(entry.nLength));
}

int COrvaneView::AddFileToPlaylist(TrackInfo entry, int index)
{
    index = std::max(index, 0);
    const std::u16string path = entry.strPath;
    const size_t slash = path.find_last_of(u'/');
    entry.strDisplayName = slash == std::u16string::npos ? path : path.substr(slash + 1);

    std::unique_ptr<CMusicData> source = CreateSourceForFile(path);
    if (source->Init(path) != MUSICDATA_OK)
        return 0;
    int32_t count = 0;
    source->GetTrackCount(&count);
    int added = 0;
    for (int32_t t = 0; t < count; ++t) {
        TrackInfo track;
        if (source->GetTrackInfo(t, &track) != MUSICDATA_OK)
            continue;
        if (!track.strPath.empty())
            entry.strPath = track.strPath;
        if (!track.strDisplayName.empty())
            entry.strDisplayName = track.strDisplayName;
        CopyTrackDescription(track, entry);
        entry.bFailed = 0;
        InsertPlaylistRow(entry, index + added);
        InsertPlaylistEntry(entry, index + added);
        g_bPlaylistModified = 1;
        ++added;
    }
    return added;
}

void COrvaneView::EnterCdMode()
{
    m_bCdMode = 1;
    if (m_nPlayingRow == -1)
        m_wndPlaylist->EnableDragReorder(false);
    m_wndPlaylist->EnableFileDrop(false);
}

void COrvaneView::LeaveCdMode()
{
    m_bCdMode = 0;
    if (m_nPlayingRow == -1)
        m_wndPlaylist->EnableDragReorder(true);
    m_wndPlaylist->EnableFileDrop(true);
}

void COrvaneView::OpenAudioCd(const std::u16string& drivePath)
{
    m_wndPlaylist->DeleteAllItems();
    ClearPlaylist();
    EnterCdMode();
    CMusicDataCDDA source;
    source.Init(drivePath);
    int32_t count = 0;
    source.GetTrackCount(&count);
    for (int32_t t = 0; t < count; ++t) {
        TrackInfo entry;
        if (source.GetTrackInfo(t, &entry) != MUSICDATA_OK)
            continue;
        const int row = m_wndPlaylist->GetItemCount();
        InsertPlaylistRow(entry, row);
        InsertPlaylistEntry(entry, row);
    }
    g_bPlaylistModified = 1;
    PostToPlayThread(WM_APP_STOP, 1, 0);
    PostToMainWindow(WM_APP_PLAYLIST_CHANGED);
}

int COrvaneView::AddFiles(const QStringList& paths, int index)
{
    int added = 0;
    for (const QString& path : paths) {
        const std::u16string wide = QFileInfo(path).absoluteFilePath().toStdU16String();
        if (IsCdDrivePath(wide)) {
            OpenAudioCd(wide);
            if (PlaylistSize() == 0)
                LeaveCdMode();
            index = PlaylistSize();
            added = index;
            continue;
        }
        if (m_bCdMode != 0)
            LeaveCdMode();
        TrackInfo entry;
        entry.strPath = wide;
        const int n = AddFileToPlaylist(entry, index);
        index += n;
        added += n;
    }
    PostToMainWindow(WM_APP_PLAYLIST_CHANGED);
    PostToPlayThread(WM_APP_PLAYLIST_CHANGED, 0, 0);
    if (m_nPlayingRow != -1)
        m_nPlayingRow = PlaylistSize() > 0 ? GetCurrentEntryIndex() : 0;
    return added;
}

void COrvaneView::OnDropFiles(const QStringList& paths, const QPoint& dropPoint)
{
    // The shell's order: case ignored, runs of digits by their value, on the
    // whole path.
    QStringList sorted = paths;
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    const int row = m_wndPlaylist->HitTest(dropPoint);
    AddFiles(sorted, row >= 0 ? row : m_wndPlaylist->GetItemCount());
}
