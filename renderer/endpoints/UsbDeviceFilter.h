#pragma once

#include <array>
#include <string_view>

namespace dravel {

// A vendor token and a product token of a USB device instance path, as in
// "USB\VID_7E3A&PID_2A11\...".
struct UsbFilterRow {
    std::u16string_view vendor;
    std::u16string_view product;
};

// Row 0 names the accepted vendor (its product is not compared); the other
// rows are that vendor's products that are not offered.
inline constexpr std::array<UsbFilterRow, 4> kUsbDeviceFilter{{
    {u"VID_7E3A", u"PID_2A11"},
    {u"VID_7E3A", u"PID_2A12"},
    {u"VID_7E3A", u"PID_2A13"},
    {u"VID_7E3A", u"PID_2A14"},
}};

// Whether a device instance path names an accepted device. The path is split
// at every '&' and '\' (empty pieces skipped); the first piece must begin with
// "USB" in any case, the second is the vendor token and the third the product
// token. The tokens are compared whole and case-sensitively: a refused
// product of the vendor is not accepted, any other product of the vendor is.
bool IsAcceptedInstancePath(std::u16string_view path);

}  // namespace dravel
