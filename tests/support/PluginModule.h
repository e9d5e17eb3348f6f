#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/module/SharedLibrary.h"
#include "plugins/common/PlayerPluginIF.h"

namespace testsupport {

// A built decoder plug-in loaded the way the player loads it: dlopen of the
// absolute path and the two exports taken by name.
class PluginModule {
public:
    // Loads plugin/<fileName> of the build's program folder; fails the
    // current test when it cannot.
    explicit PluginModule(const std::string& fileName);

    bool Loaded() const { return m_make != nullptr && m_release != nullptr; }

    struct Release {
        PpiReleaseInstanceFn release;
        void operator()(CPlayerPluginIF* p) const { release(p); }
    };
    using Instance = std::unique_ptr<CPlayerPluginIF, Release>;

    Instance Make() const { return Instance(m_make(), Release{m_release}); }

    PpiMakeInstanceFn MakeFn() const { return m_make; }
    PpiReleaseInstanceFn ReleaseFn() const { return m_release; }
    const platform::SharedLibrary& Library() const { return *m_library; }

    static std::filesystem::path PluginFolder() { return ZV_PLUGIN_DIR; }

private:
    std::unique_ptr<platform::SharedLibrary> m_library;
    PpiMakeInstanceFn m_make = nullptr;
    PpiReleaseInstanceFn m_release = nullptr;
};

}  // namespace testsupport
