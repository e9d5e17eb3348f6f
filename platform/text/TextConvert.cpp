#include "text/TextConvert.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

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

// Converts bytes of a character set into UTF-16 (host order). A byte that
// cannot be converted becomes U+FFFD and is stepped over by unitSize bytes.
std::u16string ToUtf16(std::string_view bytes, const char* charset, size_t unitSize)
{
    std::u16string out;
    if (bytes.empty())
        return out;
    Iconv cd("UTF-16LE", charset);
    if (!cd.Valid()) {
        out.assign((bytes.size() + unitSize - 1) / unitSize, kReplacement);
        return out;
    }

    std::string buffer(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t produced = 0;

    auto flushBuffer = [&] {
        for (size_t i = 0; i + 1 < produced; i += 2) {
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[i]) |
                                                (static_cast<unsigned char>(buffer[i + 1]) << 8)));
        }
        produced = 0;
    };

    while (inLeft > 0) {
        char* outPtr = buffer.data() + produced;
        size_t outLeft = buffer.size() - produced;
        const size_t rc = iconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft);
        produced = buffer.size() - outLeft;
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            flushBuffer();
            continue;
        }
        // EILSEQ or EINVAL (a sequence cut off at the end): mark and go on.
        flushBuffer();
        out.push_back(kReplacement);
        const size_t step = std::min(unitSize, inLeft);
        in += step;
        inLeft -= step;
        iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
    }
    flushBuffer();
    return out;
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
    const bool wide = std::strncmp(charset, "UTF-16", 6) == 0 || std::strncmp(charset, "UCS-2", 5) == 0;
    return ToUtf16(bytes, charset, wide ? 2 : 1);
}

std::u16string AnsiToUtf16(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return Utf8ToUtf16(bytes);
    // The five bytes Windows-1252 leaves undefined pass through as the C1
    // controls of the same value, as the system's ANSI conversion does.
    std::u16string out;
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        const bool end = i == bytes.size();
        const unsigned char c = end ? 0 : static_cast<unsigned char>(bytes[i]);
        if (end || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) {
            out += ToUtf16(bytes.substr(start, i - start), "WINDOWS-1252", 1);
            if (!end)
                out.push_back(static_cast<char16_t>(c));
            start = i + 1;
        }
    }
    return out;
}

}  // namespace platform
