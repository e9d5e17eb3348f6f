#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/playlist/PlaylistMutex.h"
#include "ui/dialogs/DlgProperty.h"
#include "ui/seekbar/SeekControlEventListener.h"
#include "ui/seekbar/SeekControlHelper.h"
#include "ui/seekbar/SeekbarSliderCtrlEventListener.h"
#include "ui/view/FileChooser.h"
#include "ui/view/LeftOutText.h"

class CAppConfigData;
class CCustomButton;
class CCustomLED;
class CExListCtrl;
class CLcdDisplayAreaCtrl;
class CMainMenu;
class CSeekbarSliderCtrl;
class CStatusTextArea;
class CThrAudioPlay;
class IAppConfigHolder;
class IAppErrorManager;
class QProgressBar;
struct TrackInfo;

namespace platform {
class IMainWindowPoster;
}

// What the view reaches outside itself: the application's services, the
// window the core reports to, and where the decoder plug-ins are.
struct ViewServices {
    IAppConfigHolder& configHolder;
    IAppErrorManager& errors;
    platform::IMainWindowPoster& mainWindow;
    std::filesystem::path pluginFolder;
};

// The player's form: the 709 x 567 skin with the play list, the transport
// buttons and lamps, the seek bar, the loading progress bar, the time text
// and the display at their places. It owns the play thread, turns what the
// play thread reports (through the main frame) into check marks, lamps,
// greyed menu items, the playing row and the window title, carries the
// listener's commands to the play thread and edits the play list: row i of
// the list always shows entry i of the store.
class COrvaneView : public QWidget, public ISeekControlEventListener, public ISeekbarSliderCtrlEventListener {
    Q_OBJECT
public:
    static constexpr int kWidth = 709;
    static constexpr int kHeight = 567;

    COrvaneView(ViewServices services, CMainMenu& menu, QWidget* parent = nullptr);
    ~COrvaneView() override;

    // Places the controls, copies the settings into the core, loads the
    // plug-ins and starts the play thread.
    void OnInitialUpdate();
    // Closing: stops the play thread and waits for it to end.
    void StopPlayThread();
    // Closing, after the play thread ended: stores the window's place.
    void OnDestroy();

    // The play thread's reports, from the main frame.
    void OnPlayStarted(int entryIndex, int lengthSeconds, int userFlag);
    void OnPlayStopped();
    void OnPlayStateChanged(bool bPlaying);
    // The window title, with the loading mark when percent is 0 or more.
    void UpdateTitle(int percent);
    // Whether a track is loaded (playing or paused), as last reported.
    bool IsTrackLoaded() const { return m_nPlayState != kStopped; }

    // A command of the menu, a button or a context menu.
    void OnCommand(int id);
    // Copies the settings into the core; with bNotify the play thread
    // reopens the device.
    void ApplyConfig(const CAppConfigData& config, bool bNotify);

    // Play-list editing.
    // Before a changed list is dropped: asks whether to save it (not for an
    // audio CD's list) and saves it on Yes. False when a save asked for did
    // not happen (cancelled or failed): the list is then kept.
    bool SavePrompt();
    // Adds files before row index, in the order given, as a drop there does:
    // a play-list file replaces the list, an audio-CD drive ("/dev/sr*")
    // replaces it with the disc's tracks, a file no source opens is skipped;
    // the error window is told of every file of a type the player plays that
    // could not be listed, at once at the end.
    void AddFiles(const QStringList& paths, int index);
    // Opens one file as a source and inserts a row and an entry per track
    // before index; the number of entries added (0 when it does not open).
    // A file of a type the player plays that gives no entry joins notListed.
    int AddFileToPlaylist(const std::u16string& path, int index, std::vector<NotListedFile>* notListed = nullptr);
    void InsertPlaylistRow(const TrackInfo& entry, int row);
    // Runs what waits in the interface thread's queue, except input.
    void PumpMessages();
    // The dialogs through which the listener picks files (tests replace them).
    void SetFileChooser(CFileChooser chooser) { m_fileChooser = std::move(chooser); }
    // Sees every message on its way to the play thread, with the busy flag
    // as it stands then (for checks).
    using PlayThreadMessageObserver =
        std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam, int busy)>;
    void SetPlayThreadMessageObserver(PlayThreadMessageObserver observer) { m_messageObserver = std::move(observer); }

    // The controls and state, for the main frame and for checks.
    CExListCtrl& Playlist() { return *m_wndPlaylist; }
    CSeekbarSliderCtrl& SeekBar() { return *m_wndSeekBar; }
    CSeekControlHelper& SeekHelper() { return m_seekHelper; }
    QProgressBar& Progress() { return *m_wndProgress; }
    CStatusTextArea& TimeText() { return *m_wndTimeText; }
    CLcdDisplayAreaCtrl& Lcd() { return *m_wndLcd; }
    CCustomLED& Lamp(int index) { return *m_leds[index]; }
    // Stop, Play, Pause, Previous, Next.
    CCustomButton& Button(int index) { return *m_buttons[index]; }
    CDlgProperty* PropertyDialog() { return m_dlgProperty; }
    CThrAudioPlay* PlayThread() { return m_pPlayThread.get(); }
    int PlayingRow() const { return m_nPlayingRow; }
    bool IsCdMode() const { return m_bCdMode != 0; }
    // Sets the time text's string and shows it.
    void SetTimeText(const QString& text);
    QString GetTimeText() const { return m_strTimeText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum PlayState { kStopped, kPlaying, kPaused };

    // ISeekControlEventListener, ISeekbarSliderCtrlEventListener.
    void OnSeekTracking(int nPos, bool bTracking) override;
    void OnSeekBegin(int nPos) override;
    void OnSeekEnd(int nPos) override;
    void OnSliderPressed(bool bPressed) override;
    void OnSeekRequest(int seconds);

    void PlaceSeekBar();
    void PlaceDisplay();
    void PlaceButtons();
    void PlaceLamps();
    void PlaceTimeText();
    void PlacePlaylist();

    // The display rules of the playing and the stopped state.
    void ShowPlayingState();
    void ShowStoppedState();
    void GreyForPlaying();
    void GreyForStopped();
    void SetLamps(bool bPlay, bool bPause);
    void SetRowImage(int row, int image);

    // Transport and context commands.
    void OnPlaybackStop();
    void OnPlaybackPause();
    void OnPlaybackPlay();
    void OnPlaybackPrevious();
    void OnPlaybackNext();
    void OnPlaybackShuffle();
    void OnOrder(int id, int repeatMode);
    void OnConfigureDevice();
    void OnPopupPlay();
    void OnPopupProperties();
    void OnPlaylistRClick(const QPoint& clientPoint);
    void OnPlaylistDblClk(int row);
    // Asks for a device when none is chosen; false then.
    bool CheckDevice();
    bool PostToPlayThread(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void PostToMainWindow(uint32_t message);
    bool IsBusy() const;

    // Play-list editing.
    void OnFileOpen();
    void OnFileOpenAudioCd();
    void OnFileAddFile();
    void OnFileRemoveFile();
    void OnFileNewPlaylist();
    void OnFileLoadPlaylist();
    void OnFileSavePlaylist();
    void OnPlaylistKeyDown(int key);
    void OnDropFiles(const QStringList& paths, const QPoint& dropPoint);
    // Adds the chosen files at the end of the list, with the wait cursor.
    void AppendFiles(const QStringList& paths);
    void OnListMove(int insertIndex);
    // Replaces the list with the disc's tracks and enters CD mode; false,
    // with the list kept, when no audio CD can be read in the drive.
    bool OpenAudioCd(const std::u16string& drivePath);
    // Inserts rows and entries before index.
    void InsertEntries(const std::vector<TrackInfo>& entries, int index);
    // Stops what plays, then empties the list.
    void ReplaceList();
    void ReportProblem(const QString& text);
    // One message for the files that could not be listed (none: nothing).
    void ReportNotListed(const std::vector<NotListedFile>& notListed);
    // Replaces the list with a play-list file's entries and remembers its
    // path; false, with the list kept, when the file cannot be read.
    bool LoadPlaylistFile(const QString& path);
    // Asks where to save the list and saves it; false when the listener
    // cancelled or writing failed (reported).
    bool SavePlaylistAs();
    void ClearList();
    void EnterCdMode();
    void LeaveCdMode();
    void RememberPlaylistFile(const QString& path);
    // The playing row after an edit: the current entry's row.
    void FollowPlayingEntry();
    // The mark of the playing row (1 playing, 2 paused); no other row keeps one.
    void ShowPlayingMark(int image);

    class CEditScope;
    int m_nEditDepth = 0;
    std::deque<std::function<void()>> m_pendingEdits;

    ViewServices m_services;
    CMainMenu& m_menu;
    CPlaylistMutexRef m_playlistRef;
    CFileChooser m_fileChooser;
    PlayThreadMessageObserver m_messageObserver;
    QPointer<CDlgProperty> m_dlgProperty;
    std::unique_ptr<CThrAudioPlay> m_pPlayThread;
    PlayState m_nPlayState = kStopped;
    int m_nPlayingRow = -1;
    int m_bCdMode = 0;
    QImage m_skin;
    std::array<CCustomButton*, 5> m_buttons{};  // Stop, Play, Pause, Previous, Next
    std::array<CCustomLED*, 2> m_leds{};        // play lamp, pause lamp
    QString m_strTimeText;
    CSeekbarSliderCtrl* m_wndSeekBar = nullptr;
    CSeekControlHelper m_seekHelper;
    CExListCtrl* m_wndPlaylist = nullptr;
    QProgressBar* m_wndProgress = nullptr;
    CStatusTextArea* m_wndTimeText = nullptr;
    CLcdDisplayAreaCtrl* m_wndLcd = nullptr;
};
