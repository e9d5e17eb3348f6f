#pragma once

#include <filesystem>

#include "platform/log/CoreLog.h"
#include "tests/support/ScopedEnv.h"

namespace testsupport {

// The core log as ZV_LOG and ZV_LOG_FILE say (a null value: unset) for the
// life of the object; then as the environment was.
class ScopedCoreLog {
public:
    ScopedCoreLog(const char* log, const char* file) : m_log("ZV_LOG", log), m_file("ZV_LOG_FILE", file)
    {
        platform::log::ReadCoreLogSettings();
    }
    // On, into that file.
    explicit ScopedCoreLog(const std::filesystem::path& file) : ScopedCoreLog("1", file.c_str()) {}
    ScopedCoreLog(const ScopedCoreLog&) = delete;
    ScopedCoreLog& operator=(const ScopedCoreLog&) = delete;

private:
    // Gone last, when the variables are as they were.
    struct RereadWhenGone {
        ~RereadWhenGone() { platform::log::ReadCoreLogSettings(); }
    } m_reread;
    ScopedEnv m_log;
    ScopedEnv m_file;
};

}  // namespace testsupport
