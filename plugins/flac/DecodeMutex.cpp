/*
 * Gives the lock declared in the header its single definition.
 */
#include "plugins/flac/DecodeMutex.h"

std::mutex g_mutexDecode;
