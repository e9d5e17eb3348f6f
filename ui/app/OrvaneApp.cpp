/*
 * Brings the player up step by step and takes it down again. InitInstance claims the
 * single-instance name first, so a second start ends before it touches settings or the renderer;
 * settings come next because the device pick needs them, and the window is shown last.
 * ExitInstance releases these in dependency order and also runs from the destructor. Errors
 * reported on any thread are queued to this object's thread and collected in one dialog.
 */
#include "ui/app/OrvaneApp.h"

#include "core/output/AsioWrapper.h"
#include "core/settings/AppVersionInfo.h"
#include "core/settings/SettingsLocation.h"
#include "platform/asio/AsioDriverList.h"
#include "ui/app/DefaultDevice.h"
#include "ui/app/SingleInstance.h"
#include "ui/commands/AppStrings.h"
#include "ui/dialogs/DlgAboutbox.h"
#include "ui/dialogs/DlgErrorNotify.h"
#include "ui/frame/MainFrame.h"
#include "ui/view/OrvaneView.h"

COrvaneApp::COrvaneApp(AppOptions options, QObject* parent) : QObject(parent), m_options(std::move(options)) {}

COrvaneApp::~COrvaneApp()
{
    ExitInstance();
}

bool COrvaneApp::InitInstance()
{
    m_pInstance = std::make_unique<CSingleInstance>(m_options.instanceFolder,
                                                   QString::fromLatin1(app_strings::kWindowClass));
    if (m_pInstance->Acquire() == CSingleInstance::Outcome::AnotherRuns) {
        m_pInstance.reset();
        return false;
    }
    connect(m_pInstance.get(), &CSingleInstance::activationRequested, this, &COrvaneApp::RaiseMainWindow);

    LoadSettings();
    // Only an empty stored name triggers the pick, so a device chosen earlier is kept.
    if (m_pConfig->m_Device.value.empty())
        PickDefaultDevice();
    LoadRenderer();

    m_pMainFrame = std::make_unique<CMainFrame>(*this, *this, m_options.programFolder / "plugin");
    connect(m_pMainFrame.get(), &CMainFrame::appCommand, this, [this](int) { OnAppAbout(); });
    m_pMainFrame->OnInitialUpdate();
    if (!m_options.files.isEmpty()) {
        COrvaneView* view = m_pMainFrame->GetActiveView();
        view->AddFiles(m_options.files, view->Playlist().GetItemCount());
    }
    m_pMainFrame->show();
    return true;
}

void COrvaneApp::LoadSettings()
{
    m_pConfig = std::make_shared<CAppConfigData>();
    {
        const CAppVersionInfo info;
        InstallSettingsBackend(*m_pConfig, info);
    }
    // Defaults go in first, so that the stored values read by Load win.
    m_pConfig->ResetToDefaults();
    m_pConfig->Load();
}

void COrvaneApp::PickDefaultDevice()
{
    std::vector<std::string> names;
    {
        const platform::asio::AsioDriverList drivers;
        names = drivers.Names();
    }
    if (std::optional<std::u16string> device = ChooseDefaultDevice(names)) {
        m_pConfig->m_Device.value = *device;
        m_pConfig->Save();
    }
}

void COrvaneApp::LoadRenderer()
{
    // A missing library is no error: ASIO drivers play without it.
    auto wrapper = std::make_unique<CAsioWrapperImpl>();
    wrapper->hModule = platform::SharedLibrary::Load(m_options.programFolder / "libdravel.so");
    if (wrapper->hModule)
        LoadRendererExports(*wrapper);
    SetAsioWrapper(std::move(wrapper));
}

int COrvaneApp::ExitInstance()
{
    // The frame stops the play thread and unloads the plug-ins; the
    // renderer goes after them.
    m_pMainFrame.reset();
    // A dialog parented to the frame was deleted with it, which cleared this pointer; only one
    // made while no frame existed is left to delete.
    if (m_pErrorDialog && m_pErrorDialog->parent() == nullptr)
        delete m_pErrorDialog.data();
    SetAsioWrapper(nullptr);
    m_pInstance.reset();
    return 0;
}

void COrvaneApp::ReportError(const char16_t* text)
{
    // The text is copied before returning, since the queued call runs later, when the caller's
    // buffer may be gone; null becomes an empty text.
    const QString copy = text != nullptr ? QString::fromStdU16String(text) : QString();
    QMetaObject::invokeMethod(this, [this, copy] { ShowError(copy); }, Qt::QueuedConnection);
}

void COrvaneApp::ShowError(const QString& text)
{
    if (!m_pErrorDialog)
        m_pErrorDialog = new CDlgErrorNotify(m_pMainFrame.get());
    m_pErrorDialog->AppendText(text);
    m_pErrorDialog->show();
}

void COrvaneApp::OnAppAbout()
{
    CDlgAboutbox dialog(m_pMainFrame.get());
    dialog.exec();
}

void COrvaneApp::RaiseMainWindow()
{
    if (!m_pMainFrame)
        return;
    // showNormal is kept for the minimized case because it would also undo a maximized window.
    if (m_pMainFrame->isMinimized())
        m_pMainFrame->showNormal();
    else
        m_pMainFrame->show();
    m_pMainFrame->raise();
    m_pMainFrame->activateWindow();
}
