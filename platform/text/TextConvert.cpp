#include "platform/text/TextConvert.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

#include "platform/bytes/ByteOrder.h"

namespace platform {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// One conversion descriptor for one call; closed when it goes.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (Valid())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Converts bytes of a character set into UTF-16 (host order). A unit that
// cannot be converted becomes U+FFFD (or, with passUndefined, the code
// point of the same value) and is stepped over by unitSize bytes; a sequence
// cut off at the end becomes one U+FFFD. The descriptor's shift state is kept
// across a bad unit so that stateful sets (a UTF-16 byte-order mark, the
// ISO-2022 escapes) go on decoding as before it.
std::u16string ToUtf16(std::string_view bytes, const char* charset, size_t unitSize,
                       bool passUndefined = false)
{
    std::u16string out;
    if (bytes.empty())
        return out;
    Iconv cd("UTF-16LE", charset);
    if (!cd.Valid()) {
        out.assign((bytes.size() + unitSize - 1) / unitSize, kReplacement);
        return out;
    }

    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    out.reserve(bytes.size());

    auto take = [&](const char* end) {
        for (const char* p = buffer; p + 1 < end; p += 2)
            out.push_back(static_cast<char16_t>(LoadLE16(p)));
    };

    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        take(outPtr);
        if (rc != static_cast<size_t>(-1))
            continue;  // all input taken
        if (error == E2BIG) {
            if (outPtr == buffer)
                break;  // not even one character fits: give up rather than spin
            continue;
        }
        if (error == EINVAL) {
            // The rest is the start of a character that never ends.
            out.push_back(kReplacement);
            break;
        }
        // EILSEQ: a unit the set does not define.
        const size_t step = std::min(unitSize, inLeft);
        const char16_t unit = passUndefined && step == 1
                                  ? static_cast<char16_t>(static_cast<unsigned char>(*in))
                                  : kReplacement;
        out.push_back(unit);
        in += step;
        inLeft -= step;
    }
    // Whatever the descriptor still holds.
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd.Get(), nullptr, nullptr, &outPtr, &outLeft);
    take(outPtr);
    return out;
}

// The size of the unit a character set is written in, so that a bad unit is
// stepped over whole: "UTF-16LE", "utf16", "UCS-2BE" are 2, "UTF-32", "UCS-4"
// are 4, anything else 1.
size_t UnitSize(const char* charset)
{
    std::string name;
    for (const char* p = charset; *p != '\0' && *p != '/'; ++p) {
        if (*p != '-' && *p != '_')
            name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*p))));
    }
    if (name.starts_with("UTF16") || name.starts_with("UCS2"))
        return 2;
    if (name.starts_with("UTF32") || name.starts_with("UCS4"))
        return 4;
    return 1;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    return ToUtf16(text, "UTF-8", 1);
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 3);
    auto put = [&out](char32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                put(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
                ++i;
            } else {
                put(kReplacement);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            put(kReplacement);
        } else {
            put(u);
        }
    }
    return out;
}

std::u16string CharsetToUtf16(std::string_view bytes, const char* charset)
{
    // iconv reads "" as the locale's set; here it names no set at all.
    if (charset == nullptr || *charset == '\0')
        return std::u16string(bytes.size(), kReplacement);
    return ToUtf16(bytes, charset, UnitSize(charset));
}

std::u16string AnsiToUtf16(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return Utf8ToUtf16(bytes);
    // The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90,
    // 0x9D) pass through as the C1 controls of the same value, as the
    // system's ANSI conversion does.
    return ToUtf16(bytes, "WINDOWS-1252", 1, true);
}

}  // namespace platform
