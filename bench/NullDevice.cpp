/*
 * Writes two small configuration files into the given folder and returns the environment variables
 * that hold their paths.
 */
#include "bench/NullDevice.h"

std::map<std::string, std::string> WriteNullDevice(const testsupport::TempDir& dir)
{
    // The multi device binds its channels 0 and 1 to a two-channel slave, which fixes the width at
    // two.
    const std::string config =
        "pcm.zany { type null }\n"
        "pcm.znull {\n"
        "  type multi\n"
        "  slaves.a { pcm \"zany\"; channels 2 }\n"
        "  bindings { 0 { slave a; channel 0 } 1 { slave a; channel 1 } }\n"
        "}\n";
    const std::string drivers = "[" + std::string(kNullDeviceName) + "]\ndescription=null\npcm=znull\n";
    return {{"ALSA_CONFIG_PATH", dir.Write("asound.conf", {config.begin(), config.end()}).string()},
            {"ASIO_DRIVER_LIST", dir.Write("drivers.ini", {drivers.begin(), drivers.end()}).string()}};
}
