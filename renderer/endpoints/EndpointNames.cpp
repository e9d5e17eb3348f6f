/*
 * Turns cards with their device numbers into one flat list of names. For a card it tries the plain
 * name, then numbered labels, until a label is unused and none of the names built from it begins a
 * listed one. Names are only appended, so they stay in the order of the input, and a card without
 * devices adds nothing.
 */
#include "renderer/endpoints/EndpointNames.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace dravel {
namespace {

std::u16string Decimal(unsigned value)
{
    std::u16string text;
    do {
        // Digits come off the low end and go in front: 12 gives "2", then "12".
        text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return text;
}

std::vector<std::u16string> NamesUnderLabel(const std::u16string& label, const std::vector<unsigned>& devices)
{
    if (devices.size() == 1)
        return {label};
    std::vector<std::u16string> names;
    for (unsigned device : devices)
        names.push_back(label + u" (device " + Decimal(device) + u")");
    return names;
}

// Whether choosing by name would find one of earlier first.
bool IsShadowed(std::u16string_view name, const std::vector<std::u16string>& earlier)
{
    return std::any_of(earlier.begin(), earlier.end(),
                       [name](const std::u16string& listed) { return listed.starts_with(name); });
}

}  // namespace

std::vector<std::u16string> NameEndpoints(const std::vector<CardEndpoints>& cards)
{
    std::vector<std::u16string> listed;
    std::set<std::u16string> labels;
    for (const CardEndpoints& card : cards) {
        if (card.devices.empty())
            continue;
        for (unsigned number = 1;; ++number) {
            const std::u16string label = number == 1 ? card.name : card.name + u" #" + Decimal(number);
            // The shadow check alone would let a second "DAC" with two devices through after a
            // plain "DAC", since "DAC (device 0)" does not begin "DAC".
            if (labels.count(label) != 0)
                continue;
            auto names = NamesUnderLabel(label, card.devices);
            if (std::any_of(names.begin(), names.end(),
                            [&listed](const std::u16string& name) { return IsShadowed(name, listed); }))
                continue;
            labels.insert(label);
            listed.insert(listed.end(), names.begin(), names.end());
            break;
        }
    }
    return listed;
}

}  // namespace dravel
