/*
 * Defines the single mutex that all audio-CD sources of the process share.
 */
#include "core/cdda/CdDriveLock.h"

std::mutex g_CDDriveLock;
