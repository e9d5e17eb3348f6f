#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/CaptureDriver.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/app/OrvaneApp.h"

class CMainFrame;
class COrvaneView;

namespace apptest {

// How a test's player is set up.
struct PlayerSetup {
    // Capture drivers offered by the host kit, by name.
    std::vector<std::string> captureDrivers{"Zarn Capture"};
    // The Device setting written before the start (none: no settings file).
    std::optional<std::string> device;
    // The folder of the renderer library and the plug-ins (the build's
    // program folder by default).
    std::optional<std::filesystem::path> programFolder;
    // A settings folder that cannot be made.
    bool unusableSettingsFolder = false;
    // A driver list file that is not there.
    bool unreadableDriverList = false;
    // The driver list file's text, and an ALSA configuration of the process.
    std::string driverList;
    std::string alsaConfig;
};

// A player started in this process on the offscreen platform: its own
// settings folder, run-time folder and driver list file, capture drivers in
// the host kit. The application object is shut down first when it goes.
class Player {
public:
    explicit Player(const PlayerSetup& setup = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Files named on the command line.
    void SetFiles(const QStringList& files) { m_options.files = files; }
    bool Start();
    COrvaneApp& App() { return *m_app; }
    CMainFrame& Frame();
    COrvaneView& View();
    std::shared_ptr<testsupport::CaptureDriver> Driver(size_t index = 0) { return m_drivers.at(index); }
    const testsupport::TempDir& Folder() const { return m_dir; }
    std::filesystem::path ConfigFile() const;
    std::string ConfigText() const;

    // Writes a DSD64 stereo DSF file with a title and an artist; its path.
    std::filesystem::path WriteDsf(const std::string& name, const std::string& title, const std::string& artist,
                                   int seconds) const;

private:
    testsupport::TempDir m_dir;
    std::unique_ptr<testsupport::ScopedEnv> m_configHome;
    std::unique_ptr<testsupport::ScopedEnv> m_driverList;
    std::unique_ptr<testsupport::ScopedEnv> m_alsaConfig;
    std::vector<std::shared_ptr<testsupport::CaptureDriver>> m_drivers;
    std::unique_ptr<testsupport::ExtraDriversScope> m_extraDrivers;
    AppOptions m_options;
    std::unique_ptr<COrvaneApp> m_app;
};

}  // namespace apptest
