/*
 * Defines the settings shared between threads, each starting at zero or empty.
 */
#include "core/globals/CoreSettings.h"

GuardedValue<std::u16string> g_strDeviceName;
std::atomic<int32_t> g_nDecodeMode{0};
std::atomic<int32_t> g_nRamMode{0};
std::atomic<int32_t> g_bMp3Gapless{0};
