#pragma once

#include <QMainWindow>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/playlist/PlaylistMutex.h"
#include "platform/threads/MainWindowPoster.h"

class CMainMenu;
class COrvaneView;
class IAppConfigHolder;
class IAppErrorManager;
struct TrackStartedInfo;

// The player's main window: a fixed-size frame with the main menu around the
// form view. The play thread, its loaders and the output engine report to it
// (PostToMainWindow, from any thread, handled later on the interface thread
// in the order posted); it keeps what the display needs between those
// reports: the entry that plays, its length, the elapsed time and the play
// list's total time. Closing it stops the play thread first; destroying it
// unloads the decoder plug-ins.
class CMainFrame : public QMainWindow, public platform::IMainWindowPoster {
    Q_OBJECT
public:
    CMainFrame(IAppConfigHolder& configHolder, IAppErrorManager& errors, std::filesystem::path pluginFolder,
               QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Places the view's controls, starts the play thread and sizes the frame
    // so that its client area is exactly the form.
    void OnInitialUpdate();

    // platform::IMainWindowPoster: callable from any thread.
    void PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    COrvaneView* GetActiveView() const { return m_pView; }
    CMainMenu& Menu() { return *m_pMenu; }

    // The display state between reports.
    int m_nPlayingEntry = 0;
    int64_t m_nTotalSeconds = 0;  // of the whole play list
    int m_nElapsedSeconds = 0;
    bool m_bPlaying = false;

signals:
    // A menu command the application handles (About).
    void appCommand(int id);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // One report, on the interface thread; info is the record of
    // WM_APP_PLAY_STARTED.
    void HandleMessage(uint32_t message, uintptr_t wParam, const TrackStartedInfo* info);
    void OnPlayStarted(const TrackStartedInfo& info);
    void OnPlayStopped();
    void OnPlayStateChanged(bool bPlaying);
    void OnPlayPosition(int seconds);
    void OnLoadProgress(unsigned percent);
    void OnPlaylistChanged();
    void UpdateTimeText(int64_t seconds);
    void UpdateLcdTime(int seconds);
    void UpdateLoadProgress(unsigned percent);
    void UpdatePlaybackCommands();
    void OnMenuCommand(int id);

    CPlaylistMutexRef m_playlistRef;
    CMainMenu* m_pMenu = nullptr;
    COrvaneView* m_pView = nullptr;
    bool m_bClosed = false;
};
