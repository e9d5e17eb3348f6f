#pragma once

#include <cstdint>

// Status codes of sources and of the slot operations; 0 is success. Plug-in
// statuses pass through unchanged where a plug-in is asked.
inline constexpr int32_t MUSICDATA_OK = 0;
inline constexpr int32_t MUSICDATA_ERR_PARAM = -1000;
inline constexpr int32_t MUSICDATA_ERR_SEQUENCE = -1001;
inline constexpr int32_t MUSICDATA_ERR_OPEN = -1100;
inline constexpr int32_t MUSICDATA_ERR_BROKEN = -1101;
inline constexpr int32_t MUSICDATA_ERR_MEMORY = -1102;
inline constexpr int32_t MUSICDATA_ERR_READ = -1103;
inline constexpr int32_t MUSICDATA_ERR_TOO_LARGE = -1104;
inline constexpr int32_t MUSICDATA_END_OF_DATA = -1200;
