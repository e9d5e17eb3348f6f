#pragma once

namespace platform {

// Whether this machine has the SSSE3 byte shuffles that the sample loops
// use where they can (x86 only; false elsewhere). Asked once.
inline bool CpuHasByteShuffles()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}

}  // namespace platform
