#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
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

// The number of Width bytes at p, first byte most significant (big) or least
// significant (little).
template <std::endian Order, std::size_t Width, ByteLike B>
constexpr UintOfWidth<Width> Load(const B* p)
{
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
