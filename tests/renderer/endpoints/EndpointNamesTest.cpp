/*
 * Runs NameEndpoints over a table of cards and compares the flat list of names it returns, in card
 * and then device order. A second check looks up each returned name by prefix, which shows why
 * some names need a number even when no two are equal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/endpoints/EndpointNames.h"

namespace dravel {
namespace {

struct NamingCase {
    const char* what;
    std::vector<CardEndpoints> cards;
    std::vector<std::u16string> names;
};

TEST(EndpointNames, TellsDevicesAndCardsApart)
{
    // In the case that starts with "Zarn DAC #2", the next card cannot stay "Zarn DAC", which
    // begins the earlier name, nor become #2, which is taken, so it becomes #3.
    const NamingCase cases[] = {
        {"one device keeps the card's name", {{u"Zarn DAC 7", {0}}}, {u"Zarn DAC 7"}},
        {"every device of a card with several is numbered by its device",
         {{u"Zarn Twin", {2, 10}}},
         {u"Zarn Twin (device 2)", u"Zarn Twin (device 10)"}},
        {"later cards of one name are numbered, the first keeps it",
         {{u"Zarn DAC", {0}}, {u"Zarn DAC", {0}}, {u"Zarn DAC", {0, 1}}},
         {u"Zarn DAC", u"Zarn DAC #2", u"Zarn DAC #3 (device 0)", u"Zarn DAC #3 (device 1)"}},
        {"a name that begins an earlier one is numbered",
         {{u"Zarn DAC 7", {0}}, {u"Zarn DAC", {0}}},
         {u"Zarn DAC 7", u"Zarn DAC #2"}},
        {"a name that an earlier one begins stays",
         {{u"Zarn DAC", {0}}, {u"Zarn DAC 7", {0}}},
         {u"Zarn DAC", u"Zarn DAC 7"}},
        {"a card whose own name looks numbered",
         {{u"Zarn DAC #2", {0}}, {u"Zarn DAC", {0}}, {u"Zarn DAC", {0}}},
         {u"Zarn DAC #2", u"Zarn DAC #3", u"Zarn DAC #4"}},
        {"one name for a single device and for a card of several",
         {{u"Zarn DAC", {0}}, {u"Zarn DAC", {0, 1}}},
         {u"Zarn DAC", u"Zarn DAC #2 (device 0)", u"Zarn DAC #2 (device 1)"}},
        {"a card without devices lists nothing", {{u"Zarn DAC", {}}, {u"Zarn DAC", {0}}}, {u"Zarn DAC"}},
    };
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto names = NameEndpoints(c.cards);
        EXPECT_EQ(names, c.names);
        // Every name, given whole, finds itself first among those listed.
        for (size_t i = 0; i < names.size(); ++i) {
            // The search needs no bound, since a name starts with itself and the loop stops at i
            // at the latest. A plain "Zarn DAC" listed after "Zarn DAC 7" would stop at 0 instead.
            size_t first = 0;
            while (!names[first].starts_with(names[i]))
                ++first;
            EXPECT_EQ(first, i);
        }
    }
}

}  // namespace
}  // namespace dravel
