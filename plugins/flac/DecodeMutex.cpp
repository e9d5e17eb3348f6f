#include "DecodeMutex.h"

std::mutex g_mutexDecode;
