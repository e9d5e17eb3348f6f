/*
 * Drives a plug-in through the player's sequence of calls and records the answers for tests to
 * compare. PlayerOpen opens a file and gathers its tags, format and lengths; PlayerReadAll then
 * fetches PCM range by range, and takes the total and block size from the caller.
 */
#include "tests/plugins/flac/PlayerCalls.h"

#include <algorithm>

namespace flactest {

OpenResult PlayerOpen(CPlayerPluginIF& plugin, const std::filesystem::path& path)
{
    OpenResult result;
    plugin.FreeData();
    plugin.SetDecodeMode(DECODE_MODE_DOP);
    const std::u16string widePath = path.u16string();
    result.status = plugin.OpenFile(widePath.c_str());
    if (result.status != PPI_OK)
        return result;

    // The two bytes beyond the stated 512 stay zero and end the text.
    uint8_t title[514] = {};
    uint8_t artist[514] = {};
    result.titleEncoding = TAG_ENCODING_ANSI;
    result.artistEncoding = TAG_ENCODING_ANSI;
    result.tagsStatus = plugin.GetTags(title, 512, &result.titleEncoding, artist, 512, &result.artistEncoding);
    // Copies up to the first zero byte, so UTF-16 text may be cut short.
    result.title = reinterpret_cast<const char*>(title);
    result.artist = reinterpret_cast<const char*>(artist);

    char16_t type[8] = {};
    plugin.GetFileType(type, 7);
    result.fileType = type;
    plugin.GetWaveFormat(&result.format);
    plugin.GetTotalSamples(&result.totalSamples);
    result.status = plugin.GetTotalBytes(&result.totalBytes);
    return result;
}

ReadResult PlayerReadAll(CPlayerPluginIF& plugin, int32_t first, int32_t total, uint32_t blockAlign)
{
    constexpr int32_t kMaxRange = 10240;
    ReadResult result;
    int32_t position = first;
    while (position < total) {
        int32_t unit = 1;
        plugin.GetSampleUnit(&unit);
        // Rounds down to whole units: 4096 gives 8192. The last range may be shorter.
        const int32_t count = std::min(kMaxRange / unit * unit, total - position);
        plugin.SetReadRange(position, position + count - 1);

        void* block = nullptr;
        int32_t size = -1;
        result.status = plugin.ReadData(&block, &size);
        if (result.status != PPI_OK || size <= 0 || block == nullptr)
            return result;
        const auto* bytes = static_cast<const uint8_t*>(block);
        result.pcm.insert(result.pcm.end(), bytes, bytes + size);
        result.frames.push_back(size / blockAlign);
        const int32_t freed = plugin.FreeData();
        if (freed != PPI_OK && result.freeStatus == PPI_OK)
            result.freeStatus = freed;
        // After a short block the next range starts where the delivery stopped.
        position += static_cast<int32_t>(size / blockAlign);
    }
    return result;
}

}  // namespace flactest
