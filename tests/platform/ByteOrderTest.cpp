#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "platform/bytes/ByteOrder.h"

namespace {

// Bytes with the top bit set at both ends, so that a byte widened with its
// sign, or shifted as an int, shows.
constexpr std::array<uint8_t, 8> kBytes = {0x80, 0x01, 0xFE, 0x23, 0x45, 0x67, 0x89, 0xFF};
constexpr uint8_t kUntouched = 0xA5;

struct OrderCase {
    const char* name;
    std::size_t width;
    uint64_t value;  // what the first width bytes of kBytes read as
    uint64_t (*load)(const uint8_t*);
    void (*store)(uint8_t*, uint64_t);
};

void PrintTo(const OrderCase& c, std::ostream* out)
{
    *out << c.name;
}

// A row for one named load and the store that goes with it.
template <auto Load, auto Store>
OrderCase Row(const char* name, std::size_t width, uint64_t value)
{
    using Number = decltype(Load(static_cast<const uint8_t*>(nullptr)));
    return {name, width, value, [](const uint8_t* p) -> uint64_t { return Load(p); },
            [](uint8_t* p, uint64_t v) { Store(p, static_cast<Number>(v)); }};
}

const OrderCase kOrderCases[] = {
    Row<platform::LoadLE16, platform::StoreLE16>("LE16", 2, 0x0180),
    Row<platform::LoadBE16, platform::StoreBE16>("BE16", 2, 0x8001),
    Row<platform::LoadLE24, platform::StoreLE24>("LE24", 3, 0xFE0180),
    Row<platform::LoadBE24, platform::StoreBE24>("BE24", 3, 0x8001FE),
    Row<platform::LoadLE32, platform::StoreLE32>("LE32", 4, 0x23FE0180),
    Row<platform::LoadBE32, platform::StoreBE32>("BE32", 4, 0x8001FE23),
    Row<platform::LoadLE64, platform::StoreLE64>("LE64", 8, 0xFF89674523FE0180),
    Row<platform::LoadBE64, platform::StoreBE64>("BE64", 8, 0x8001FE23456789FF),
};

// A buffer of untouched bytes but for the first width bytes of kBytes at
// offset.
std::array<uint8_t, 24> WithBytesAt(std::size_t offset, std::size_t width)
{
    std::array<uint8_t, 24> buffer;
    buffer.fill(kUntouched);
    std::copy_n(kBytes.begin(), width, buffer.begin() + offset);
    return buffer;
}

class ByteOrder : public ::testing::TestWithParam<OrderCase> {};

// At every offset, aligned or not, the same bytes read as the same number.
TEST_P(ByteOrder, LoadsTheSameNumberAtEveryOffset)
{
    const OrderCase& c = GetParam();
    for (std::size_t offset = 0; offset < 8; ++offset) {
        SCOPED_TRACE(offset);
        const auto buffer = WithBytesAt(offset, c.width);
        EXPECT_EQ(c.load(buffer.data() + offset), c.value);
    }
}

// A store writes exactly the bytes a load reads, and nothing around them.
TEST_P(ByteOrder, StoresTheBytesItLoadsAndNothingElse)
{
    const OrderCase& c = GetParam();
    for (std::size_t offset = 0; offset < 8; ++offset) {
        SCOPED_TRACE(offset);
        std::array<uint8_t, 24> buffer;
        buffer.fill(kUntouched);
        c.store(buffer.data() + offset, c.value);
        EXPECT_EQ(buffer, WithBytesAt(offset, c.width));
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, ByteOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// char, signed char and std::byte hold the same bits as uint8_t.
TEST(ByteOrderTypes, EveryByteTypeReadsAndWritesAlike)
{
    std::array<char, 4> chars{};
    std::array<signed char, 4> signedChars{};
    std::array<std::byte, 4> bytes{};
    platform::StoreBE32(chars.data(), 0x8001FE23);
    platform::StoreBE32(signedChars.data(), 0x8001FE23);
    platform::StoreBE32(bytes.data(), 0x8001FE23);
    EXPECT_EQ(platform::LoadBE32(chars.data()), 0x8001FE23u);
    EXPECT_EQ(platform::LoadBE32(signedChars.data()), 0x8001FE23u);
    EXPECT_EQ(platform::LoadBE32(bytes.data()), 0x8001FE23u);
    EXPECT_EQ(platform::LoadLE16(chars.data() + 2), 0x23FEu);
    EXPECT_EQ(bytes[0], std::byte{0x80});
}

// Only the low bytes of a value wider than the store are written.
TEST(ByteOrderTypes, StoresOnlyTheLowBytesOfAWiderValue)
{
    std::array<uint8_t, 4> le{kUntouched, kUntouched, kUntouched, kUntouched};
    std::array<uint8_t, 4> be{kUntouched, kUntouched, kUntouched, kUntouched};
    platform::StoreLE24(le.data(), 0xAB123456);
    platform::StoreBE24(be.data(), 0xAB123456);
    EXPECT_EQ(le, (std::array<uint8_t, 4>{0x56, 0x34, 0x12, kUntouched}));
    EXPECT_EQ(be, (std::array<uint8_t, 4>{0x12, 0x34, 0x56, kUntouched}));
}

// Four-character codes and whole records can be constants.
constexpr uint32_t kRiff = platform::LoadLE32("RIFF");
static_assert(kRiff == 0x46464952);
static_assert(platform::LoadBE32("RIFF") == 0x52494646);
static_assert([] {
    std::array<uint8_t, 11> record{};
    platform::StoreBE64(record.data() + 3, 0x0102030405060708);
    return platform::LoadBE64(record.data() + 3) == 0x0102030405060708 && record[3] == 1 && record[10] == 8;
}());

struct LoadAtCase {
    const char* name;
    std::size_t size;  // bytes of kBytes in the span
    uint64_t pos;
    std::optional<uint32_t> expected;
};

void PrintTo(const LoadAtCase& c, std::ostream* out)
{
    *out << c.name;
}

class ByteOrderLoadAt : public ::testing::TestWithParam<LoadAtCase> {};

// A load from a span reads only when all its bytes lie inside.
TEST_P(ByteOrderLoadAt, ReadsOnlyInside)
{
    const LoadAtCase& c = GetParam();
    const std::span<const uint8_t> bytes(kBytes.data(), c.size);
    EXPECT_EQ((platform::LoadAt<std::endian::big, 4>(bytes, c.pos)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ByteOrderLoadAt,
    ::testing::Values(LoadAtCase{"AtTheStart", 8, 0, 0x8001FE23}, LoadAtCase{"Unaligned", 8, 3, 0x23456789},
                      LoadAtCase{"EndingWithTheSpan", 8, 4, 0x456789FF},
                      LoadAtCase{"OneByteShort", 8, 5, std::nullopt},
                      LoadAtCase{"InASpanTooShort", 3, 0, std::nullopt},
                      LoadAtCase{"AtTheEnd", 8, 8, std::nullopt}, LoadAtCase{"PastTheEnd", 8, 9, std::nullopt},
                      LoadAtCase{"FarPastTheEnd", 8, std::numeric_limits<uint64_t>::max(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
