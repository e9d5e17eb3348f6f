/*
 * Loads a regular file into one page block, handing block and size to the caller only once every
 * byte has arrived.
 */
#include "WholeFileReader.h"

#include <unistd.h>

#include <cerrno>

#include "MusicDataStatus.h"
#include "file/RegularFile.h"
#include "text/TextConvert.h"

namespace mp3 {
namespace {

// Files this size or larger are refused: sizes in the track record are 32-bit.
constexpr uint64_t kTooLarge = 0xFFFFFFFFull;

}  // namespace

int32_t ReadWholeFile(const std::u16string& path, WholeFile& out)
{
    // Clears the result first, so each failure return leaves no block and size 0, even when out
    // held an earlier file.
    out = WholeFile{};
    if (path.empty() || path.find(u'\0') != std::u16string::npos)
        return MUSICDATA_ERR_OPEN;
    platform::RegularFile file;
    if (!file.Open(platform::Utf16ToUtf8(path)))
        return MUSICDATA_ERR_OPEN;
    const uint64_t size = file.Size();
    if (size >= kTooLarge)
        return MUSICDATA_ERR_TOO_LARGE;
    if (size == 0)
        return MUSICDATA_OK;

    PageBlock block(static_cast<uint8_t*>(platform::AllocatePages(static_cast<size_t>(size))));
    if (!block)
        return MUSICDATA_ERR_MEMORY;
    uint64_t done = 0;
    while (done < size) {
        // One read may return fewer bytes than asked, so the loop goes on from done; an
        // interrupted call is simply repeated.
        const ssize_t got = ::read(file.Fd(), block.get() + done, static_cast<size_t>(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return MUSICDATA_ERR_READ;  // failed, or the file shrank under us
        done += static_cast<uint64_t>(got);
    }
    out.bytes = std::move(block);
    out.size = size;
    return MUSICDATA_OK;
}

}  // namespace mp3
