#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>

#include "core/globals/AppServices.h"
#include "core/settings/AppConfigHolder.h"
#include "ui/dialogs/DlgErrorNotify.h"

class CMainFrame;
class CSingleInstance;

// Where the program finds its parts, and what it was started with.
struct AppOptions {
    // The folder of the renderer library and of the "plugin" folder.
    std::filesystem::path programFolder;
    // The folder of the single-instance lock and socket.
    QString instanceFolder;
    // Files named on the command line, added to the play list in this order.
    QStringList files;
};

// The application object: starts the player (one per user, its settings, a
// default output device, the renderer library, the main window), shuts it
// down in order, and offers the settings and the error display to the rest
// of the program. Lives on the interface thread beside the QApplication.
class COrvaneApp : public QObject, public IAppConfigHolder, public IAppErrorManager {
    Q_OBJECT
public:
    explicit COrvaneApp(AppOptions options, QObject* parent = nullptr);
    ~COrvaneApp() override;

    // False when the program is to end at once (another player runs).
    bool InitInstance();
    // Closes what InitInstance opened; returns the exit code.
    int ExitInstance();

    // IAppConfigHolder.
    std::shared_ptr<CAppConfigData>& GetConfig() override { return m_pConfig; }
    // IAppErrorManager: any thread. The text is shown on the interface
    // thread, once and in the order reported.
    void ReportError(const char16_t* text) override;

    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    CDlgErrorNotify* ErrorDialog() const { return m_pErrorDialog; }

    // The About command.
    void OnAppAbout();

private:
    void ShowError(const QString& text);
    void LoadSettings();
    void PickDefaultDevice();
    void LoadRenderer();
    void RaiseMainWindow();

    AppOptions m_options;
    std::shared_ptr<CAppConfigData> m_pConfig;
    std::unique_ptr<CSingleInstance> m_pInstance;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    QPointer<CDlgErrorNotify> m_pErrorDialog;
};
