#pragma once

#include <mutex>

// One lock for every CD drive of the process. Every drive access of an
// audio-CD source, from opening the device to the last command of a call,
// happens while holding it; waits for it have no time limit.
extern std::mutex g_CDDriveLock;
