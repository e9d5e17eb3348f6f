#include "core/wave/InfoText.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/text/TextConvert.h"

namespace {

struct DetectorDelete {
    void operator()(uchardet* detector) const { uchardet_delete(detector); }
};
using Detector = std::unique_ptr<uchardet, DetectorDelete>;

// The name of the most likely character set of the bytes; empty when none.
std::string DetectCharset(std::string_view bytes)
{
    Detector detector(uchardet_new());
    if (!detector)
        return {};
    if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name != nullptr ? std::string(name) : std::string();
}

// Whether iconv can convert from the set: the detector may name sets iconv
// does not know.
bool Convertible(const std::string& charset)
{
    const iconv_t cd = iconv_open("UTF-16LE", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

}  // namespace

void ConvertInfoText(const uint8_t* bytes, size_t size, std::u16string& out)
{
    if (bytes == nullptr || size == 0)
        return;
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    text = text.substr(0, text.find('\0'));
    if (text.empty())
        return;

    const std::string charset = DetectCharset(text);
    if (charset.empty() || !Convertible(charset))
        return;
    out = platform::CharsetToUtf16(text, charset.c_str());
}
