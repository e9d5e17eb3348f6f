#include "platform/file/WholeFileRead.h"

#include <cerrno>

#include "platform/file/RegularFile.h"

namespace platform {

FileContent ReadWholeFile(const std::filesystem::path& path)
{
    FileContent result;
    // A named pipe in the file's place is refused, never waited on.
    RegularFile file;
    if (!file.Open(path)) {
        result.status = (errno == ENOENT || errno == ENOTDIR) ? FileContent::Status::Missing
                                                              : FileContent::Status::Failed;
        return result;
    }
    if (!file.ReadUpTo(result.bytes)) {
        result.status = FileContent::Status::Failed;
        result.bytes.clear();
        return result;
    }
    result.status = FileContent::Status::Read;
    return result;
}

}  // namespace platform
