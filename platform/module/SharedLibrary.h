#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace platform {

// A loaded shared object (dlopen with RTLD_NOW | RTLD_LOCAL), unloaded when
// the last owner lets go.
class SharedLibrary {
public:
    // Loads the module at a path (a relative one is taken from the current
    // folder, never looked up along the library search path). On failure
    // returns null and, when error is given, the loader's message.
    static std::unique_ptr<SharedLibrary> Load(const std::filesystem::path& path,
                                               std::string* error = nullptr);

    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address of an exported symbol, or null.
    void* Symbol(const char* name) const;

    template <typename Fn>
    Fn Function(const char* name) const
    {
        return reinterpret_cast<Fn>(Symbol(name));
    }

    const std::filesystem::path& Path() const { return m_path; }

private:
    SharedLibrary(void* handle, std::filesystem::path path);

    void* m_handle;
    std::filesystem::path m_path;
};

}  // namespace platform
