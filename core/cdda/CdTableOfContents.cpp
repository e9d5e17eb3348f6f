/*
 * Turns the bytes of a READ TOC answer into a list of audio tracks. The header is checked first,
 * then the descriptors are copied into host-order records, and the tracks are built from those
 * records in a last pass. One bad field refuses the whole answer, so a caller gets no partial
 * list.
 */
#include "core/cdda/CdTableOfContents.h"

#include <cstdio>
#include <limits>

#include "core/cdda/CdAudio.h"
#include "platform/bytes/ByteOrder.h"

namespace cdda {
namespace {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kDescriptorBytes = 8;
constexpr uint8_t kControlDataTrack = 0x04;

struct Descriptor {
    bool data;
    uint32_t address;
};

std::string TrackTitle(size_t position)
{
    char title[32];
    std::snprintf(title, sizeof title, "CD Track %02zu", position);
    return title;
}

}  // namespace

std::optional<std::vector<CdTrack>> ListAudioTracks(std::span<const uint8_t> answer)
{
    if (answer.size() < kHeaderBytes)
        return std::nullopt;
    // The data length counts the bytes after its own two.
    const size_t length = size_t{platform::LoadBE16(answer.data())} + 2;
    if (length > answer.size())
        return std::nullopt;
    const unsigned first = answer[2];
    const unsigned last = answer[3];
    if (first < 1 || first > last || last > kMaxTracks)
        return std::nullopt;
    const size_t trackCount = last - first + 1;
    // The extra descriptor is the lead-out. Tracks 1 to 12 need 4 + 13 * 8 = 108 bytes.
    if (kHeaderBytes + (trackCount + 1) * kDescriptorBytes > length)
        return std::nullopt;

    // The track descriptors and the lead-out after them.
    std::vector<Descriptor> descriptors;
    for (size_t i = 0; i <= trackCount; ++i) {
        const uint8_t* d = answer.data() + kHeaderBytes + i * kDescriptorBytes;
        const Descriptor descriptor{(d[1] & kControlDataTrack) != 0, platform::LoadBE32(d + 4)};
        if (descriptor.address > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
            return std::nullopt;
        // Strictly rising addresses give each track at least one sector, so the subtractions in
        // the last pass cannot wrap.
        if (i > 0 && descriptor.address <= descriptors.back().address)
            return std::nullopt;
        descriptors.push_back(descriptor);
    }

    // Stays at trackCount when there is no audio track; the result is then an empty list, not a
    // refusal.
    size_t lastAudio = trackCount;
    for (size_t i = 0; i < trackCount; ++i) {
        if (!descriptors[i].data)
            lastAudio = i;
    }

    std::vector<CdTrack> tracks;
    for (size_t i = 0; i < trackCount; ++i) {
        if (descriptors[i].data)
            continue;
        const uint64_t start = descriptors[i].address;
        // The entry at i + 1 exists even for the last track, because the lead-out is stored behind
        // it.
        uint64_t next = descriptors[i + 1].address;
        // A data session after the audio: the audio session's lead-out and
        // the data session's lead-in lie between them and cannot be read.
        if (i == lastAudio && descriptors[i + 1].data && next - start > kSessionGapSectors)
            next -= kSessionGapSectors;
        const uint64_t sectors = next - start;
        const uint64_t bytes = sectors * kSectorBytes;
        if (bytes > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        CdTrack track;
        track.nStartSector = static_cast<uint32_t>(start);
        // With start 150 and next 400 the track holds 250 sectors and ends at 399.
        track.nEndSector = static_cast<uint32_t>(next - 1);
        track.nLength = static_cast<uint32_t>(sectors);
        track.nDataSize = static_cast<uint32_t>(bytes);
        // The position counts data tracks too: audio behind one data track starts at "CD Track
        // 02".
        track.szTitle = TrackTitle(i + 1);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

}  // namespace cdda
