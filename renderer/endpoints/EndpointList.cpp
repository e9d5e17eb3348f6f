/*
 * Lists the playback devices of accepted USB sound cards and checks endpoint ids against the cards
 * present. Cards come from the sound folder under the system root, pass the filter on their
 * instance path and give one endpoint per playback device. One helper writes an id and another
 * reads it back strictly, so the two must change together. Enumeration fills the lists in the
 * driver record, while the id checks read the cards anew and leave the record alone.
 */
#include "renderer/endpoints/EndpointList.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/text/TextConvert.h"
#include "renderer/driver/DriverState.h"
#include "renderer/endpoints/EndpointNames.h"
#include "renderer/endpoints/SoundCards.h"
#include "renderer/endpoints/SystemRoot.h"
#include "renderer/endpoints/UsbDeviceFilter.h"
#include "renderer/trace/Trace.h"

namespace dravel {
namespace {

constexpr std::u16string_view kIdPrefix = u"hw:CARD=";
constexpr std::u16string_view kDevicePart = u",DEV=";

std::filesystem::path AsoundFolder()
{
    return SystemRoot() / "proc" / "asound";
}

std::u16string EndpointId(const SoundCard& card, unsigned device)
{
    return std::u16string(kIdPrefix) + platform::Utf8ToUtf16(card.id) + std::u16string(kDevicePart) +
           platform::Utf8ToUtf16(std::to_string(device));
}

// Empty for a card without USB ids, which IsAcceptedCard then turns away. Vendor 0x1A2B and
// product 0x3C on card DAC give USB\VID_1A2B&PID_003C\DAC.
std::optional<std::u16string> InstancePathOfCard(const SoundCard& card)
{
    const auto usb = ReadCardUsbIds(card.folder);
    if (!usb)
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X\\", usb->vendor, usb->product);
    return platform::Utf8ToUtf16(text) + platform::Utf8ToUtf16(card.id);
}

bool IsAcceptedCard(const SoundCard& card)
{
    const auto path = InstancePathOfCard(card);
    return path && IsAcceptedInstancePath(*path);
}

struct ParsedId {
    std::string card;
    unsigned device = 0;
};

// "hw:CARD=<card id>,DEV=<device>", exactly as EndpointId writes it.
std::optional<ParsedId> ParseEndpointId(std::u16string_view id)
{
    if (!id.starts_with(kIdPrefix))
        return std::nullopt;
    id.remove_prefix(kIdPrefix.size());
    const size_t comma = id.find(kDevicePart);
    if (comma == std::u16string_view::npos)
        return std::nullopt;
    const std::u16string_view device = id.substr(comma + kDevicePart.size());
    // Six digits at most keep the number below 1000000, so the sum below can't overflow. A leading
    // zero is refused so that a device has one spelling: 0 passes, 00 doesn't.
    if (device.empty() || device.size() > 6 || (device[0] == u'0' && device.size() > 1))
        return std::nullopt;
    ParsedId parsed{platform::Utf16ToUtf8(id.substr(0, comma)), 0};
    if (!IsCardId(parsed.card))
        return std::nullopt;
    for (char16_t c : device) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        parsed.device = parsed.device * 10 + static_cast<unsigned>(c - u'0');
    }
    return parsed;
}

}  // namespace

std::vector<Endpoint> ListRenderEndpoints()
{
    std::vector<SoundCard> accepted;
    for (SoundCard& card : ListSoundCards(AsoundFolder())) {
        if (!card.playbackDevices.empty() && IsAcceptedCard(card))
            accepted.push_back(std::move(card));
    }

    std::vector<CardEndpoints> toName;
    for (const SoundCard& card : accepted)
        toName.push_back({card.name.empty() ? platform::Utf8ToUtf16(card.id) : card.name, card.playbackDevices});
    const std::vector<std::u16string> names = NameEndpoints(toName);

    std::vector<Endpoint> endpoints;
    // The count of endpoints so far is the index into names, so cards and devices must be visited
    // in the order given to NameEndpoints: with devices {0, 1} and {0}, the third endpoint takes
    // names[2].
    for (const SoundCard& card : accepted) {
        for (unsigned device : card.playbackDevices)
            endpoints.push_back({EndpointId(card, device), names[endpoints.size()]});
    }
    return endpoints;
}

std::optional<std::u16string> GetEndpointInstancePath(std::u16string_view id)
{
    const auto parsed = ParseEndpointId(id);
    if (!parsed)
        return std::nullopt;
    for (const SoundCard& card : ListSoundCards(AsoundFolder())) {
        if (card.id != parsed->card)
            continue;
        const auto& devices = card.playbackDevices;
        // A known card without this playback device ends the search with no path.
        if (std::find(devices.begin(), devices.end(), parsed->device) == devices.end())
            return std::nullopt;
        return InstancePathOfCard(card);
    }
    return std::nullopt;
}

// The cards are read again on each call, so an id stored earlier fails once its card is gone.
bool IsVendorUsbEndpoint(std::u16string_view id)
{
    const auto path = GetEndpointInstancePath(id);
    return path && IsAcceptedInstancePath(*path);
}

void EnumerateRenderEndpoints(CDriverState& state)
{
    TracePoint(TraceLevel::Info, TraceUnit::Driver, "EnumerateRenderEndpoints");
    // Clearing ends the life of the strings behind the pointers handed out before, so a name list
    // the host got earlier is no longer valid.
    state.endpointNames.clear();
    state.endpointIds.clear();
    state.endpointNamePointers.clear();
    state.nameList = DeviceNameList{};
    try {
        for (Endpoint& endpoint : ListRenderEndpoints()) {
            // A short string may keep its text inside the object and move when the vector grows,
            // so pointers are taken only after the last name is in.
            state.endpointNames.push_back(std::move(endpoint.name));
            state.endpointIds.push_back(std::move(endpoint.id));
        }
        // The strings stay where they are from here on.
        for (const std::u16string& name : state.endpointNames)
            state.endpointNamePointers.push_back(name.c_str());
    } catch (const std::exception&) {
        TracePoint(TraceLevel::Error, TraceUnit::Driver, "EnumerateRenderEndpoints: failed");
        // Names and ids are matched by position, so a half-filled set is dropped whole and the
        // list reads as empty.
        state.endpointNames.clear();
        state.endpointIds.clear();
        state.endpointNamePointers.clear();
    }
    auto& pointers = state.endpointNamePointers;
    // Start, end and end of storage of the pointer vector; with no endpoint the first two are
    // equal.
    state.nameList = DeviceNameList{pointers.data(), pointers.data() + pointers.size(),
                                    pointers.data() + pointers.capacity()};

    if (pointers.empty())
        TracePoint(TraceLevel::Warning, TraceUnit::Driver, "EnumerateRenderEndpoints: no endpoint");
    for (size_t index = 0; index < pointers.size(); ++index)
        TracePoint(TraceLevel::Stream, TraceUnit::Driver, "EnumerateRenderEndpoints: endpoint", pointers[index],
                   static_cast<int64_t>(index));
    TracePoint(TraceLevel::Info, TraceUnit::Driver, "EnumerateRenderEndpoints",
               static_cast<int64_t>(pointers.size()));
}

}  // namespace dravel
