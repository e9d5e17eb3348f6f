#pragma once

#include <string>
#include <vector>

namespace platform::asio {

// One hardware playback device of the machine's sound cards.
struct AlsaPlaybackDevice {
    std::string name;         // listed name: "<card name> (hw:CARD=<id>,DEV=<n>)"
    std::string description;  // "<card name>: <device name>"
    std::string pcm;          // "hw:CARD=<id>,DEV=<n>"
};

// Every PCM device of every card that can play, in card and device order.
std::vector<AlsaPlaybackDevice> ListAlsaPlaybackDevices();

}  // namespace platform::asio
