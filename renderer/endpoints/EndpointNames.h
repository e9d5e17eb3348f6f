#pragma once

#include <string>
#include <vector>

namespace dravel {

// The playback devices of one card, to be named: the card's name and the
// device numbers in listing order.
struct CardEndpoints {
    std::u16string name;
    std::vector<unsigned> devices;
};

// The listed names of the endpoints, in card and then device order.
//
// A card with one playback device lists it under the card's name; a card
// with several lists each as "<name> (device M)", M being the ALSA device
// number, so that every name of the card says which device it is.
//
// A card whose name a card before it already has is listed as "<name> #2",
// "<name> #3" … (with the device part after it): the first card keeps the
// plain name. The host chooses an endpoint by the first listed name that
// begins with the text it is given, so the number is also taken when a
// name would begin an earlier listed one ("Zarn DAC" after "Zarn DAC 7"
// becomes "Zarn DAC #2"): every listed name, given whole, chooses its own
// endpoint, and no name is listed twice.
std::vector<std::u16string> NameEndpoints(const std::vector<CardEndpoints>& cards);

}  // namespace dravel
