#include "module/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

std::unique_ptr<SharedLibrary> SharedLibrary::Load(const std::filesystem::path& path, std::string* error)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error != nullptr) {
            const char* message = dlerror();
            *error = message != nullptr ? message : "cannot load " + path.string();
        }
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle, path));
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
