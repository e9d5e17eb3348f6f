#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cdda {

// The CD drives of the system: the device paths of the sr<N> entries of the
// device folder, in the order of N ("/dev/sr0", "/dev/sr1", ..., "/dev/sr10").
// Other names (sr0p1, scd0, the cdrom links) are left out. An unreadable
// folder gives no drives.
std::vector<std::u16string> ListCdDrives(const std::filesystem::path& deviceFolder = "/dev");

}  // namespace cdda
