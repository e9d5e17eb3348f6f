#include <gtest/gtest.h>

#include "text/TextConvert.h"

TEST(TextConvert, Utf8RoundTrip)
{
    const std::u16string wide = u"Caf\u00e9 \u266b \U0001F3B5";
    EXPECT_EQ(platform::Utf8ToUtf16(platform::Utf16ToUtf8(wide)), wide);
}
