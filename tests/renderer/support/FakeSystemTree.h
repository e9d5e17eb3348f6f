#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace dravel::test {

// A proc/asound tree in a temporary folder, made the library's system root
// for the life of the object.
class FakeSystemTree {
public:
    FakeSystemTree() : m_root(m_dir.Path().string()), m_env("DRAVEL_SYSTEM_ROOT", m_root) {}

    // Writes text to a file under proc/asound, making the folders on the way.
    void Write(const std::string& name, const std::string& text) const
    {
        const auto path = Asound() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void Folder(const std::string& name) const { std::filesystem::create_directories(Asound() / name); }

    // A card: its id, its usbid (none when empty) and its playback devices.
    void Card(int number, const std::string& id, const std::string& usbid, std::initializer_list<int> devices) const
    {
        const std::string card = "card" + std::to_string(number);
        Write(card + "/id", id + "\n");
        if (!usbid.empty())
            Write(card + "/usbid", usbid + "\n");
        for (int device : devices)
            Folder(card + "/pcm" + std::to_string(device) + "p");
    }

    std::filesystem::path Asound() const { return m_dir.Path() / "proc" / "asound"; }

private:
    testsupport::TempDir m_dir;
    std::string m_root;
    testsupport::ScopedEnv m_env;
};

}  // namespace dravel::test
