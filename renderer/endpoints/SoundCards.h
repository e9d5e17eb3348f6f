#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

// One sound card as the kernel shows it under proc/asound.
struct SoundCard {
    unsigned number = 0;                  // N of the folder cardN
    std::string id;                       // the card's id (cardN/id): letters, digits, '_' and '-'
    std::filesystem::path folder;         // .../proc/asound/cardN
    std::u16string name;                  // the card's short name; empty when the kernel shows none
    std::vector<unsigned> playbackDevices;  // M of every folder pcmMp, ascending
};

// The cards under the folder asound (a proc/asound tree), in card number
// order. A card is left out when its id is missing, not an id ALSA could be
// given in "hw:CARD=<id>", or the id of a card listed before it.
//
// The name is the card's short name, taken from the "cards" file, whose
// lines read " N [id             ]: driver - short name" (each followed by a
// line with the long name): the text after the first " - ". It is the name
// ALSA itself gives the card, the one the system's mixers show, where the
// playback devices' own names ("USB Audio" for every USB card) would not
// tell cards apart. UTF-8 when valid, else Windows-1252; control characters
// are dropped and spaces at either end trimmed.
//
// Every file is read with a small limit; a longer file counts as absent, and
// junk is ignored, never trusted.
std::vector<SoundCard> ListSoundCards(const std::filesystem::path& asound);

// The USB vendor and product of a card, from cardN/usbid ("7e3a:2a11").
// Nothing when the file is absent (the card is not a USB device) or does not
// hold exactly that form.
struct UsbIds {
    uint16_t vendor = 0;
    uint16_t product = 0;
};
std::optional<UsbIds> ReadCardUsbIds(const std::filesystem::path& cardFolder);

// Whether text can be a card id in "hw:CARD=<id>".
bool IsCardId(std::string_view text);

}  // namespace dravel
