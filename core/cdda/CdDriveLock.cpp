#include "CdDriveLock.h"

std::mutex g_CDDriveLock;
