#include "platform/module/SharedLibrary.h"

#include <dlfcn.h>

#include <system_error>
#include <utility>

namespace platform {

std::unique_ptr<SharedLibrary> SharedLibrary::Load(const std::filesystem::path& path, std::string* error)
{
    // dlopen("") hands back the program itself, and a bare file name is
    // looked up along the library search path: neither is the file asked for.
    if (path.empty()) {
        if (error != nullptr)
            *error = "no module path given";
        return nullptr;
    }
    std::error_code ec;
    std::filesystem::path file = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    if (ec) {
        if (error != nullptr)
            *error = "cannot resolve " + path.string() + ": " + ec.message();
        return nullptr;
    }
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error != nullptr) {
            const char* message = dlerror();
            *error = message != nullptr ? message : "cannot load " + file.string();
        }
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle, std::move(file)));
}

SharedLibrary::SharedLibrary(void* handle, std::filesystem::path path)
    : m_handle(handle), m_path(std::move(path))
{
}

SharedLibrary::~SharedLibrary()
{
    dlclose(m_handle);
}

void* SharedLibrary::Symbol(const char* name) const
{
    return name != nullptr ? dlsym(m_handle, name) : nullptr;
}

}  // namespace platform
