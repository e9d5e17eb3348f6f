#include <gtest/gtest.h>

#include <string>

#include "renderer/endpoints/UsbDeviceFilter.h"

namespace dravel {
namespace {

struct FilterCase {
    const char16_t* path;
    bool accepted;
};

TEST(UsbDeviceFilter, AcceptsTheVendorButItsRefusedProducts)
{
    const FilterCase cases[] = {
        {u"USB\\VID_7E3A&PID_2A11\\ZvDac", true},
        {u"USB\\VID_7E3A&PID_2A99\\5&1A2B3C&0&1", true},     // a product outside the table
        {u"USB\\VID_7E3A&PID_2A11", true},                   // nothing after the product
        {u"usb\\VID_7E3A&PID_2A11\\x", true},                // the bus in any case
        {u"USBSTOR\\VID_7E3A&PID_2A11", true},               // only its first three letters count
        {u"\\\\USB&&\\VID_7E3A\\&PID_2A11", true},           // empty pieces skipped
        {u"USB\\VID_7E3A&PID_2A12\\x", false},
        {u"USB\\VID_7E3A&PID_2A13\\x", false},
        {u"USB\\VID_7E3A&PID_2A14\\x", false},
        {u"USB\\VID_7E3A&pid_2a12\\x", true},                // a refused product compared exactly
        {u"USB\\vid_7e3a&PID_2A11\\x", false},               // the vendor compared exactly
        {u"USB\\VID_7E3AX&PID_2A11\\x", false},              // and whole
        {u"USB\\VID_1234&PID_2A11\\x", false},
        {u"HDAUDIO\\VID_7E3A&PID_2A11\\x", false},
        {u"US\\VID_7E3A&PID_2A11", false},
        {u"USB\\VID_7E3A", false},                           // no product token
        {u"USB\\VID_7E3A&", false},
        {u"USB", false},
        {u"", false},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        EXPECT_EQ(IsAcceptedInstancePath(c.path), c.accepted);
    }
}

}  // namespace
}  // namespace dravel
