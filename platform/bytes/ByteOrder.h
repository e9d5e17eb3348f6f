#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

namespace platform {

// Numbers of 2, 3, 4 and 8 bytes read from and written to memory in a given
// byte order, whatever the machine's own: the one place that puts bytes
// together into numbers, for every reader of a file format, a device answer
// or a sample stream. The bytes may be char, signed or unsigned char or
// std::byte; the pointer needs no alignment. Everything is constexpr, so a
// four-character code can be a constant:
//
//     constexpr uint32_t kRiff = platform::LoadLE32("RIFF");
//
// Loads and stores go through a pointer to the first byte, which the caller
// has checked holds enough bytes; LoadAt takes a span and checks itself.

template <class T>
concept ByteLike = std::same_as<T, char> || std::same_as<T, signed char> || std::same_as<T, unsigned char> ||
                   std::same_as<T, std::byte>;

// The unsigned type a number of that many bytes is read as.
template <std::size_t Width>
    requires(Width == 2 || Width == 3 || Width == 4 || Width == 8)
using UintOfWidth = std::conditional_t<Width == 2, uint16_t, std::conditional_t<Width == 8, uint64_t, uint32_t>>;

namespace byte_order_detail {

// The value with its bytes in the other order.
template <class U>
constexpr U Swapped(U value)
{
    if constexpr (sizeof(U) == 2)
        return __builtin_bswap16(value);
    else if constexpr (sizeof(U) == 4)
        return __builtin_bswap32(value);
    else
        return __builtin_bswap64(value);
}

// Widths the machine loads and stores in one move.
template <std::size_t Width>
constexpr bool kWholeWord = Width == 2 || Width == 4 || Width == 8;

}  // namespace byte_order_detail

// The number of Width bytes at p, first byte most significant (big) or least
// significant (little).
template <std::endian Order, std::size_t Width, ByteLike B>
constexpr UintOfWidth<Width> Load(const B* p)
{
    // Sample loops run through here: outside constant evaluation a whole
    // word is one unaligned load (and a swap when the order is not the
    // machine's), not a byte loop the optimiser may leave as it is.
    if constexpr (byte_order_detail::kWholeWord<Width>) {
        if (!std::is_constant_evaluated()) {
            UintOfWidth<Width> word;
            std::memcpy(&word, p, Width);
            return Order == std::endian::native ? word : byte_order_detail::Swapped(word);
        }
    } else if constexpr (Width == 3) {
        if (!std::is_constant_evaluated()) {
            if constexpr (Order == std::endian::little)
                return uint32_t{Load<Order, 2>(p)} | uint32_t{static_cast<uint8_t>(p[2])} << 16;
            else
                return uint32_t{static_cast<uint8_t>(p[0])} << 16 | uint32_t{Load<Order, 2>(p + 1)};
        }
    }
    uint64_t value = 0;
    for (std::size_t i = 0; i < Width; ++i) {
        const std::size_t at = Order == std::endian::big ? i : Width - 1 - i;
        value = (value << 8) | static_cast<uint8_t>(p[at]);
    }
    return static_cast<UintOfWidth<Width>>(value);
}

// Writes the low Width bytes of value at p in the order.
template <std::endian Order, std::size_t Width, ByteLike B>
constexpr void Store(B* p, UintOfWidth<Width> value)
{
    if constexpr (byte_order_detail::kWholeWord<Width>) {
        if (!std::is_constant_evaluated()) {
            const UintOfWidth<Width> word = Order == std::endian::native ? value : byte_order_detail::Swapped(value);
            std::memcpy(p, &word, Width);
            return;
        }
    }
    uint64_t rest = value;
    for (std::size_t i = 0; i < Width; ++i) {
        const std::size_t at = Order == std::endian::little ? i : Width - 1 - i;
        p[at] = static_cast<B>(static_cast<uint8_t>(rest & 0xFF));
        rest >>= 8;
    }
}

// The number at pos of bytes when all its bytes lie inside; nothing when
// they do not (pos past the end included).
template <std::endian Order, std::size_t Width, ByteLike B>
constexpr std::optional<UintOfWidth<Width>> LoadAt(std::span<const B> bytes, uint64_t pos)
{
    if (pos > bytes.size() || bytes.size() - pos < Width)
        return std::nullopt;
    return Load<Order, Width>(bytes.data() + pos);
}

// The named forms, LoadLE32(p), StoreBE16(p, value) and so on: function
// objects, so that one definition serves every byte type.
template <std::endian Order, std::size_t Width>
struct ByteLoad {
    template <ByteLike B>
    constexpr UintOfWidth<Width> operator()(const B* p) const
    {
        return Load<Order, Width>(p);
    }
};

// Stores the low Width bytes of the value (a 24-bit store drops the top byte).
template <std::endian Order, std::size_t Width>
struct ByteStore {
    template <ByteLike B>
    constexpr void operator()(B* p, UintOfWidth<Width> value) const
    {
        Store<Order, Width>(p, value);
    }
};

inline constexpr ByteLoad<std::endian::little, 2> LoadLE16{};
inline constexpr ByteLoad<std::endian::little, 3> LoadLE24{};
inline constexpr ByteLoad<std::endian::little, 4> LoadLE32{};
inline constexpr ByteLoad<std::endian::little, 8> LoadLE64{};
inline constexpr ByteLoad<std::endian::big, 2> LoadBE16{};
inline constexpr ByteLoad<std::endian::big, 3> LoadBE24{};
inline constexpr ByteLoad<std::endian::big, 4> LoadBE32{};
inline constexpr ByteLoad<std::endian::big, 8> LoadBE64{};

inline constexpr ByteStore<std::endian::little, 2> StoreLE16{};
inline constexpr ByteStore<std::endian::little, 3> StoreLE24{};
inline constexpr ByteStore<std::endian::little, 4> StoreLE32{};
inline constexpr ByteStore<std::endian::little, 8> StoreLE64{};
inline constexpr ByteStore<std::endian::big, 2> StoreBE16{};
inline constexpr ByteStore<std::endian::big, 3> StoreBE24{};
inline constexpr ByteStore<std::endian::big, 4> StoreBE32{};
inline constexpr ByteStore<std::endian::big, 8> StoreBE64{};

}  // namespace platform
