/*
 * Walks the sound cards and their PCM devices through ALSA's control interface, opening no PCM,
 * and builds a name for each that can play. A card that cannot be opened or queried is skipped.
 */
#include "platform/asio/AlsaDeviceList.h"

#include <string_view>

#include "platform/alsa/AlsaHandles.h"
#include "platform/text/TextConvert.h"

namespace platform::asio {
namespace {

// Bytes that are not valid UTF-8 are taken as ANSI and converted by way of UTF-16; null is read as
// empty text.
std::string AsUtf8(const char* text)
{
    const std::string_view bytes = text != nullptr ? text : "";
    return IsValidUtf8(bytes) ? std::string(bytes) : Utf16ToUtf8(AnsiToUtf16(bytes));
}

}  // namespace

std::vector<AlsaPlaybackDevice> ListAlsaPlaybackDevices()
{
    std::vector<AlsaPlaybackDevice> devices;
    const alsa::CardInfo cardInfo = alsa::MakeCardInfo();
    const alsa::PcmInfo pcmInfo = alsa::MakePcmInfo();
    if (!cardInfo || !pcmInfo)
        return devices;

    // -1 asks ALSA for the first card, and comes back after the last one.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* opened = nullptr;
        if (snd_ctl_open(&opened, ("hw:" + std::to_string(card)).c_str(), 0) < 0)
            continue;
        const alsa::CtlHandle ctl(opened);
        if (snd_ctl_card_info(ctl.get(), cardInfo.get()) < 0)
            continue;
        const std::string id = AsUtf8(snd_ctl_card_info_get_id(cardInfo.get()));
        const std::string cardName = AsUtf8(snd_ctl_card_info_get_name(cardInfo.get()));

        int device = -1;
        while (snd_ctl_pcm_next_device(ctl.get(), &device) == 0 && device >= 0) {
            snd_pcm_info_set_device(pcmInfo.get(), static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(pcmInfo.get(), 0);
            snd_pcm_info_set_stream(pcmInfo.get(), SND_PCM_STREAM_PLAYBACK);
            if (snd_ctl_pcm_info(ctl.get(), pcmInfo.get()) < 0)
                continue;  // a capture-only device
            // Built on the card's id, since its number can change between boots: id PCH with
            // device 3 gives hw:CARD=PCH,DEV=3.
            const std::string pcm = "hw:CARD=" + id + ",DEV=" + std::to_string(device);
            devices.push_back({cardName + " (" + pcm + ")",
                               cardName + ": " + AsUtf8(snd_pcm_info_get_name(pcmInfo.get())), pcm});
        }
    }
    return devices;
}

}  // namespace platform::asio
