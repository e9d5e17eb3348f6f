/*
 * Builds the player's window and keeps what it shows in step with the play thread. OnInitialUpdate
 * puts the settings into the core, creates the controls and then starts the thread; the control
 * pointers are null until it has run. The thread's reports arrive in OnPlayStarted,
 * OnPlayStateChanged and OnPlayStopped, which update m_nPlayState and m_nPlayingRow first and then
 * derive marks, lamps, menu items and title from them. Seeking runs the other way: the bar's
 * scroll events pass through m_seekHelper, and OnSeekEnd leads to OnSeekRequest, which posts the
 * position to the thread.
 */
#include "ui/view/OrvaneView.h"

#include <QCursor>
#include <QPainter>
#include <QProgressBar>
#include <QToolTip>

#include <algorithm>

#include "core/messages/AppMessages.h"
#include "core/play/ThrAudioPlay.h"
#include "core/playlist/PlaylistStore.h"
#include "core/plugin/PluginRegistry.h"
#include "core/settings/AppConfigHolder.h"
#include "platform/threads/MainWindowPoster.h"
#include "ui/commands/AppStrings.h"
#include "ui/commands/CommandIds.h"
#include "ui/commands/MainMenu.h"
#include "ui/controls/CustomButton.h"
#include "ui/controls/CustomLED.h"
#include "ui/controls/LoadPngResource.h"
#include "ui/controls/StatusTextArea.h"
#include "ui/dialogs/DlgProperty.h"
#include "ui/lcd/LcdDisplayAreaCtrl.h"
#include "ui/playlist/ExListCtrl.h"
#include "ui/seekbar/ScrollCode.h"
#include "ui/seekbar/SeekbarSliderCtrl.h"
#include "ui/skin/SkinImages.h"
#include "ui/skin/SkinResources.h"
#include "ui/view/PlaylistRowText.h"

namespace {

// A path that cannot be loaded gives a null image, not an error; paintEvent tests m_skin for that.
QImage SkinImage(const char* path)
{
    return QImage(QString::fromLatin1(path));
}

// The light grey of the panel's engravings, for the time text.
const QColor kTimeTextColor(205, 210, 216);

}  // namespace

// Creates no controls: accessors such as Playlist() dereference pointers that OnInitialUpdate
// fills, so that must run before they are used. The view keeps references to the services and the
// menu, which therefore have to outlive it.
COrvaneView::COrvaneView(ViewServices services, CMainMenu& menu, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_menu(menu),
      m_fileChooser(CFileChooser::Dialogs()),
      m_seekHelper(this)
{
    setFixedSize(kWidth, kHeight);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole form
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// StopPlayThread returns at once when the thread is already gone, so an earlier call while closing
// does no harm here.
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
    // m_nPlayingRow is still -1, so this sets the bare application title.
    UpdateTitle(-1);

    m_dlgProperty = new CDlgProperty(this);
    m_dlgProperty->hide();

    skin::InitSkinResources();
    // The Place methods hand m_skin to their controls as the parent background, so it has to be
    // loaded before they run.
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
    // There is nothing to seek in yet; OnPlayStarted enables the bar and OnPlayStopped disables it
    // again.
    m_wndSeekBar->setEnabled(false);
    PlaceTimeText();
    PlacePlaylist();

    m_menu.CheckRadio(ID_ORDER_DEFAULT);
    // Sets the lamps too, so it can run only after PlaceLamps has filled m_leds.
    ShowStoppedState();

    // The play thread uses the plug-ins, so they are loaded before it starts.
    LoadPlugins(m_services.pluginFolder);
    m_wndPlaylist->EnableFileDrop(true);

    m_pPlayThread = std::make_unique<CThrAudioPlay>(m_services.mainWindow, m_services.errors);
    m_pPlayThread->Start();
    // ApplyConfig ran above with bNotify false, as there was no thread to take the message; it is
    // posted here instead.
    PostToPlayThread(WM_APP_DEVICE_CHANGED, 0, 0);
    update();
}

// Places the bar in the view's coordinates. Its listener is this view, which hears of presses
// through OnSliderPressed, while its scroll events go through m_seekHelper.
void COrvaneView::PlaceSeekBar()
{
    m_wndSeekBar = new CSeekbarSliderCtrl(this);
    m_wndSeekBar->SetListener(this);
    m_wndSeekBar->SetMargins(QMargins(0, 11, 0, 10));
    m_wndSeekBar->UpdateHitArea();
    // The channel (212, 142)-(488, 172) and the window (179, 124)-(521, 156),
    // right and bottom edges outside.
    m_wndSeekBar->SetChannelRect(QRect(QPoint(212, 142), QPoint(487, 171)));
    // QRect's two-point form includes both corners, so a right edge of 488 is written as 487: the
    // channel is 276 x 30 pixels and the window 342 x 32.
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

// The place in the array is the index that Button() takes, so the order must stay. A button
// carries its command id and sends it to OnCommand, the same entry the menu commands use.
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
        // A click leaves the keyboard focus where it was, so the Delete key still reaches the play
        // list after a button was used.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &CCustomButton::commandIssued, this, &COrvaneView::OnCommand);
        m_buttons[i] = button;
    }
}

// Index 0 is the play lamp and index 1 the pause lamp, as SetLamps expects. At y 108 and 9 pixels
// high they end just above the Play and Pause buttons, which start at y 118.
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
    // Goes through SetTimeText so that GetTimeText and the control agree from the start.
    SetTimeText(QStringLiteral("0:00:00 / 0:00:00"));
}

// Column 0 holds just the playing mark; columns 1 to 3 hold the texts that InsertPlaylistRow
// writes and OnListMove copies, so a new or moved column has to be followed there. The widths add
// up to 675 in a list 676 pixels wide.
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
    connect(m_wndPlaylist, &CExListCtrl::RowsMoveRequested, this, &COrvaneView::OnListMove);
    connect(m_wndPlaylist, &CExListCtrl::KeyPressed, this, &COrvaneView::OnPlaylistKeyDown);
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
    // Without a thread there is nothing to stop, which makes a second call harmless.
    if (!m_pPlayThread)
        return;
    PostToPlayThread(WM_APP_STOP, 0, 1);
    // Joins: the engine, the device and the plug-ins it uses stay until the
    // thread has ended.
    m_pPlayThread->QuitAndJoin();
    // From here on PostToPlayThread returns false and IsBusy reports false, so commands that still
    // arrive while closing have no effect on a thread.
    m_pPlayThread.reset();
}

// Needs the top-level window to exist still. The corner is that of the frame, title bar included,
// which is the point QWidget::move() takes for a window.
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
    // Row -1 means that no row plays; it is passed in here when playback stops.
    if (row >= 0)
        m_wndPlaylist->SetItemImage(row, image);
}

void COrvaneView::SetLamps(bool bPlay, bool bPause)
{
    m_leds[0]->SetState(bPlay ? 1 : 0);
    m_leds[1]->SetState(bPause ? 1 : 0);
}

// Locks the commands that would replace or reorder the list under a loaded track. Adding files
// stays possible, except to an audio CD's list.
void COrvaneView::GreyForPlaying()
{
    for (int id : {ID_FILE_OPEN, ID_FILE_OPENAUDIOCD, ID_FILE_NEWPLAYLIST, ID_FILE_LOADPLAYLIST, ID_FILE_SAVEPLAYLIST,
                   ID_PLAYBACK_SHUFFLE})
        m_menu.SetEnabled(id, false);
    m_menu.SetEnabled(ID_FILE_ADDFILE, m_bCdMode == 0);
}

// The counterpart of GreyForPlaying. Save is left out of the loop because it depends on the CD
// mode, so m_bCdMode has to be up to date before this is called.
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

// The row is settled first, since the mark, the scrolling and the title all read m_nPlayingRow.
// For example, entry 4 starts and row 1 is removed before the report arrives: the report still
// says 4, but GetCurrentEntryIndex gives 3. With an empty list the reported index is all there is.
void COrvaneView::OnPlayStarted(int entryIndex, int lengthSeconds, int userFlag)
{
    m_nPlayState = kPlaying;
    // The play thread put the play position on the entry it started; edits
    // since then keep the position on it while its index may have moved.
    m_nPlayingRow = PlaylistSize() > 0 ? GetCurrentEntryIndex() : entryIndex;
    ShowPlayingMark(1);
    m_wndPlaylist->EnsureVisible(m_nPlayingRow);
    if (userFlag != 0) {
        for (int row : m_wndPlaylist->GetSelectedRows())
            m_wndPlaylist->SetItemSelected(row, false);
    }
    ShowPlayingState();
    UpdateTitle(-1);
    m_wndPlaylist->EnableDragReorder(m_bCdMode == 0);
    m_wndPlaylist->EnableFileDrop(m_bCdMode == 0);
    if (m_seekHelper.IsTracking()) {
        // A thumb the listener holds stays where it is on the bar, as it does
        // for the position reports. Its place now stands for the same share
        // of the track that started, where the release will seek; the drag
        // hears of the new position so that its time text follows.
        m_wndSeekBar->SetRangeMaxKeepingPlace(lengthSeconds);
        // The thumb has not moved, but its number has changed: 60 of 200 seconds becomes about 90
        // when the new track lasts 300.
        m_seekHelper.ProcessHScroll(SB_THUMBTRACK, m_wndSeekBar->GetPos(), m_wndSeekBar);
    } else {
        // The position goes back to 0 before the range changes, so that a position of 250 from the
        // last track is not left beyond the end of one of 180 seconds.
        m_wndSeekBar->SetPos(0);
        m_wndSeekBar->SetRangeMax(lengthSeconds);
    }
    m_wndSeekBar->setEnabled(true);
}

// Clears marks left on other rows, then sets the playing row's. With m_nPlayingRow at -1 every row
// counts as another row and SetRowImage does nothing, which is how OnPlayStopped removes the mark.
void COrvaneView::ShowPlayingMark(int image)
{
    for (int row = 0; row < m_wndPlaylist->GetItemCount(); ++row)
        if (row != m_nPlayingRow && m_wndPlaylist->GetItemImage(row) != 0)
            m_wndPlaylist->SetItemImage(row, 0);
    SetRowImage(m_nPlayingRow, image);
}

void COrvaneView::OnPlayStopped()
{
    // Both fields change before the display calls, because ShowPlayingMark and UpdateTitle read
    // the row: at -1 the mark goes and the title loses the track name.
    m_nPlayState = kStopped;
    m_nPlayingRow = -1;
    ShowPlayingMark(0);
    ShowStoppedState();
    UpdateTitle(-1);
    // An audio CD's list stays closed to moves and drops after a stop as well.
    if (m_bCdMode == 0) {
        m_wndPlaylist->EnableDragReorder(true);
        m_wndPlaylist->EnableFileDrop(true);
    }
    m_wndSeekBar->SetPos(0);
    m_wndSeekBar->setEnabled(false);
}

void COrvaneView::OnPlayStateChanged(bool bPlaying)
{
    // What shows is the state the play thread reported, whatever the check
    // marks say: a pause or a resume of the loaded track.
    if (m_nPlayState == kStopped)
        return;
    // A report that comes in after the stop was dropped above, so it cannot turn the display back
    // to playing or paused.
    m_nPlayState = bPlaying ? kPlaying : kPaused;
    if (bPlaying) {
        ShowPlayingMark(1);
        ShowPlayingState();
    } else {
        ShowPlayingMark(2);
        // Play and Pause are both checked during a pause, as the track stays loaded; for the same
        // reason the File commands stay grey.
        m_menu.SetChecked(ID_PLAYBACK_PLAY, true);
        m_menu.SetChecked(ID_PLAYBACK_PAUSE, true);
        m_menu.SetChecked(ID_PLAYBACK_STOP, false);
        SetLamps(false, true);
        GreyForPlaying();
    }
    m_wndPlaylist->EnsureVisible(m_nPlayingRow);
}

// With percent 40 and a track named "Song" the title starts with "[Loading 40%...] Song - "; with
// -1 it starts with "Song - ", and with no playing row it is the application title alone.
void COrvaneView::UpdateTitle(int percent)
{
    QString prefix;
    if (m_nPlayingRow >= 0) {
        TrackInfo entry;
        GetPlaylistEntry(m_nPlayingRow, entry);
        const QString name = TitleText(entry);
        // The number is filled in before the name: the name comes last, so a "%1" within it is not
        // taken for a placeholder.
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
    // A press is handled as a drag step at the current position, so the helper hears of it before
    // the thumb has moved.
    if (bPressed)
        m_seekHelper.ProcessHScroll(SB_THUMBTRACK, m_wndSeekBar->GetPos(), m_wndSeekBar);
}

// Nothing to do at the start of a seek: the view acts on the tracking steps and on the end.
void COrvaneView::OnSeekBegin(int) {}

void COrvaneView::OnSeekTracking(int nPos, bool bTracking)
{
    // The position the thumb would seek to, beside the cursor.
    if (bTracking && m_wndSeekBar->isVisible())
        QToolTip::showText(QCursor::pos(), ShortClockText(nPos), m_wndSeekBar);
}

void COrvaneView::OnSeekEnd(int nPos)
{
    QToolTip::hideText();
    // Queued, so the seek is requested from the event loop after the bar's own handling of the
    // release has returned. Qt drops the call if the view is destroyed before that.
    QMetaObject::invokeMethod(this, [this, nPos] { OnSeekRequest(nPos); }, Qt::QueuedConnection);
}

void COrvaneView::OnSeekRequest(int seconds)
{
    if (!m_pPlayThread)
        return;
    // Set before the message is posted, so that Play commands are refused from now on and the
    // message observer sees the flag.
    m_pPlayThread->m_bBusy = 1;
    // wParam is unsigned: a position of -1 would turn into a huge number, so negative ones become
    // 0.
    PostToPlayThread(WM_APP_SEEK, static_cast<uintptr_t>(std::max(seconds, 0)), 0);
}


