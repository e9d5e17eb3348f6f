#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

struct CDriverState;

// A render endpoint: a playback PCM device of a USB sound card.
struct Endpoint {
    std::u16string id;    // the ALSA name that opens it: "hw:CARD=<card id>,DEV=<device>"
    std::u16string name;  // the listed name (see EndpointNames.h); never empty
};

// Every accepted endpoint (IsVendorUsbEndpoint) among the playback devices
// (pcmMp) of the cards (cardN) under <SystemRoot>/proc/asound, in card and
// then device order. A card's name is its short name (SoundCards.h), or its
// id when the kernel shows none.
std::vector<Endpoint> ListRenderEndpoints();

// The device instance path of an endpoint's card, built from the USB vendor
// and product ids that the kernel publishes for it:
// "USB\VID_7E3A&PID_2A11\<card id>", the ids in upper-case hexadecimal.
// Nothing when id is not of the form above, names no playback device of a
// card, or the card is not a USB device (no or malformed usbid).
std::optional<std::u16string> GetEndpointInstancePath(std::u16string_view id);

// Whether the endpoint's card is an accepted USB device (UsbDeviceFilter.h).
bool IsVendorUsbEndpoint(std::u16string_view id);

// Rebuilds the endpoint lists of the driver state from ListRenderEndpoints:
// endpointNames and endpointIds at the same positions, endpointNamePointers
// pointing at the names, and nameList over those pointers (first == last
// when there is none). Names handed out before become invalid. The caller
// holds the driver lock.
void EnumerateRenderEndpoints(CDriverState& state);

}  // namespace dravel
