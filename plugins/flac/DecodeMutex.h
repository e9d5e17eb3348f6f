#pragma once

#include <mutex>

// Serialises opening, decoding and freeing across every Tambel object of the
// process. Constructed when the module is loaded (constant initialisation),
// destroyed when it is unloaded.
extern std::mutex g_mutexDecode;
