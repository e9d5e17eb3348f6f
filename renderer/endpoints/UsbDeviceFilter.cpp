/*
 * Decides from the text of a device instance path whether the device is accepted. The path is cut
 * into its first three pieces, views into the caller's text, and these are checked against the
 * filter table.
 */
#include "renderer/endpoints/UsbDeviceFilter.h"

#include <cstddef>

namespace dravel {
namespace {

bool IsSeparator(char16_t c)
{
    return c == u'&' || c == u'\\';
}

// The next non-empty piece of path from position, or an empty view when
// there is none; position moves past it.
std::u16string_view NextToken(std::u16string_view path, size_t& position)
{
    while (position < path.size() && IsSeparator(path[position]))
        ++position;
    const size_t begin = position;
    while (position < path.size() && !IsSeparator(path[position]))
        ++position;
    // At the end of the path begin equals its size, for which substr gives an empty view and does
    // not throw.
    return path.substr(begin, position - begin);
}

char16_t AsciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool BeginsWithUsb(std::u16string_view token)
{
    return token.size() >= 3 && AsciiUpper(token[0]) == u'U' && AsciiUpper(token[1]) == u'S' &&
           AsciiUpper(token[2]) == u'B';
}

}  // namespace

bool IsAcceptedInstancePath(std::u16string_view path)
{
    size_t position = 0;
    const std::u16string_view bus = NextToken(path, position);
    const std::u16string_view vendor = NextToken(path, position);
    const std::u16string_view product = NextToken(path, position);
    if (!BeginsWithUsb(bus) || vendor.empty() || product.empty())
        return false;
    // Starts at 1 because row 0 holds the vendor: PID_2A11 passes although it stands there, while
    // PID_2A12 is refused by row 1.
    for (size_t row = 1; row < kUsbDeviceFilter.size(); ++row) {
        if (vendor == kUsbDeviceFilter[row].vendor && product == kUsbDeviceFilter[row].product)
            return false;
    }
    return vendor == kUsbDeviceFilter[0].vendor;
}

}  // namespace dravel
