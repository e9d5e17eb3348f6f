/*
 * Runs the player application inside a test, with its settings, driver list, ALSA configuration
 * and run folder all under one temporary directory. The constructor only prepares that
 * surrounding: it writes files, points environment variables at them and registers capture
 * drivers. Start then creates the application, so the window accessors may be used only after it.
 * The playlist store is shared by the whole process, so it is cleared at both ends of a fixture's
 * life.
 */
#include "tests/ui/app/PlayerFixture.h"

#include <fstream>
#include <sstream>

#include "core/playlist/PlaylistStore.h"
#include "tests/support/DsfWriter.h"
#include "tests/support/Id3Writer.h"
#include "ui/frame/MainFrame.h"
#include "ui/view/OrvaneView.h"

namespace apptest {

Player::Player(const PlayerSetup& setup)
{
    // A regular file named "not-a-folder" takes the place of a parent directory, so no settings
    // folder can be created below it.
    const std::filesystem::path configHome =
        setup.unusableSettingsFolder ? m_dir / "not-a-folder" / "config" : m_dir / "config";
    if (setup.unusableSettingsFolder)
        std::ofstream(m_dir / "not-a-folder") << "a file";
    m_configHome = std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", configHome.string());
    // The machine's own driver list file is not read.
    if (!setup.unreadableDriverList)
        std::ofstream(m_dir / "drivers.ini") << setup.driverList;
    // An empty text leaves ALSA_CONFIG_PATH as the process has it.
    if (!setup.alsaConfig.empty()) {
        std::ofstream(m_dir / "asound.conf") << setup.alsaConfig;
        m_alsaConfig = std::make_unique<testsupport::ScopedEnv>("ALSA_CONFIG_PATH", (m_dir / "asound.conf").string());
    }
    // Set even when drivers.ini was not written; the path then names a missing file.
    m_driverList = std::make_unique<testsupport::ScopedEnv>("ASIO_DRIVER_LIST", (m_dir / "drivers.ini").string());

    std::vector<platform::asio::AsioDriverEntry> entries;
    for (const std::string& name : setup.captureDrivers) {
        testsupport::CaptureDriverConfig config;
        config.name = name;
        config.mode = testsupport::CaptureMode::FreeRunning;
        config.keepHalves = false;
        auto driver = std::make_shared<testsupport::CaptureDriver>(config);
        entries.push_back(testsupport::CaptureDriver::MakeEntry(name, driver));
        m_drivers.push_back(driver);
    }
    m_extraDrivers = std::make_unique<testsupport::ExtraDriversScope>(std::move(entries));

    // Written before Start, so the device choice is already on disk when the application is
    // created.
    if (setup.device) {
        std::filesystem::create_directories(configHome / "Zarn" / "Zarn Vantor");
        std::ofstream(configHome / "Zarn" / "Zarn Vantor" / "config.ini") << "[Config]\nDevice=" << *setup.device
                                                                          << "\n";
    }

    std::filesystem::create_directories(m_dir / "run");
    m_options.programFolder = setup.programFolder.value_or(std::filesystem::path(ZV_BIN_DIR));
    m_options.instanceFolder = QString::fromStdString((m_dir / "run").string());
    ClearPlaylist();
}

Player::~Player()
{
    // The application goes first, while the list it works on is still filled.
    m_app.reset();
    ClearPlaylist();
}

bool Player::Start()
{
    m_app = std::make_unique<COrvaneApp>(m_options);
    return m_app->InitInstance();
}

CMainFrame& Player::Frame()
{
    return *m_app->MainFrame();
}

COrvaneView& Player::View()
{
    return *m_app->MainFrame()->GetActiveView();
}

std::filesystem::path Player::ConfigFile() const
{
    return m_dir / "config" / "Zarn" / "Zarn Vantor" / "config.ini";
}

std::string Player::ConfigText() const
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(ConfigFile());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path Player::WriteDsf(const std::string& name, const std::string& title, const std::string& artist,
                                       int seconds) const
{
    testsupport::DsfLayout layout;
    // One bit per sample at 2822400 Hz: 2 seconds give 352800 * 2 = 705600 bytes per channel.
    layout.bytesPerChannel = 2822400ull / 8 * static_cast<uint64_t>(seconds);
    layout.metadata = testsupport::MakeId3(3, {
                                                  {"TIT2", testsupport::Id3Text(3, testsupport::Bytes(title))},
                                                  {"TPE1", testsupport::Id3Text(3, testsupport::Bytes(artist))},
                                              });
    const std::vector<uint8_t> bytes = testsupport::MakeDsf(layout);
    return m_dir.Write(name, bytes);
}

}  // namespace apptest
