#pragma once

#include <optional>
#include <string>
#include <vector>

// The output device a first start picks: the first of the listed ASIO driver
// names that the maker's matcher scores at exactly 100; none when no name does.
// The host kit names its drivers in UTF-8.
std::optional<std::u16string> ChooseDefaultDevice(const std::vector<std::string>& driverNames);
