#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/cdda/CdTrack.h"

namespace cdda {

// The audio tracks of a READ TOC answer (format 0, logical block addresses).
// `answer` holds the bytes that arrived. Data tracks are left out; an audio
// track ends where the next track starts, except the last audio track of an
// enhanced CD (audio tracks followed by data tracks only), which ends
// kSessionGapSectors before the data track.
//
// Refused (nullopt): an answer shorter than its own data length; first and
// last track numbers outside 1..99 or in the wrong order; descriptors (with
// the lead-out) that do not fit in the data length; addresses that do not
// increase strictly or that do not fit a 31-bit position; an audio track of
// 4 GiB or more.
std::optional<std::vector<CdTrack>> ListAudioTracks(std::span<const uint8_t> answer);

}  // namespace cdda
