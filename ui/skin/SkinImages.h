#pragma once

#include <array>
#include <string_view>

// The catalogue of the player's images. zv_skin_gen draws every one of them
// at build time and the build embeds them as Qt resources under ":/skin".
//
// Each file is named after the image's identifier in the form's design,
// lower case and without its prefix:
//
//   file                    identifier                   use
//   background.png          IDB_BACKGROUND (153)         the form's 709 x 567 skin
//   button.png              IDB_PNG_BUTTON (165)         CCustomButton, released
//   button_pressed.png      IDB_PNG_BUTTON_PRESSED (166) CCustomButton, pressed
//   led_off.png             IDB_PNG_LED_OFF (167)        CCustomLED, state 0
//   led_on.png              IDB_PNG_LED_ON (169)         CCustomLED, any other state
//   seek_thumb.png          IDB_PNG_SEEK_THUMB (170)     CSeekbarSliderCtrl thumb
//   seek_thumb_pressed.png  IDB_PNG_SEEK_THUMB_PRESSED (171)  the thumb while pressed
//   list_icon.png           IDB_PNG_LIST_ICON (175)      CExListCtrl playing mark
//   drag.png, drag_32.png   IDI_DRAG (150)               CExListCtrl drag image, 16 and 32 px
//   playing.png             IDI_PLAYING (144)            the play list's 20 x 20 image list
//   lcd_format_off.png      IDB_LCD_FORMAT_OFF (154)     CLcdDisplayAreaCtrl formats, unlit
//   lcd_format_on.png       IDB_LCD_FORMAT_ON (155)      CLcdDisplayAreaCtrl formats, lit
//   lcd_rates.png           IDB_LCD_RATES (156)          sample-rate labels
//   lcd_bits.png            IDB_LCD_BITS (157)           bit-depth labels
//   lcd_digits.png          IDB_LCD_DIGITS (159)         time digits 0-9 and the separator
//   mainframe.png           IDR_MAINFRAME (128)          application icon, 32 px
//   mainframe_256.png       IDR_MAINFRAME (128)          application icon, 256 px
//
// The LCD images and the skin are opaque: the display copies them, it does
// not blend them. The overlays, the thumb, the lamps and the icons carry alpha.

namespace skin {

inline constexpr const char kBackground[] = ":/skin/background.png";
inline constexpr const char kButton[] = ":/skin/button.png";
inline constexpr const char kButtonPressed[] = ":/skin/button_pressed.png";
inline constexpr const char kLedOff[] = ":/skin/led_off.png";
inline constexpr const char kLedOn[] = ":/skin/led_on.png";
inline constexpr const char kSeekThumb[] = ":/skin/seek_thumb.png";
inline constexpr const char kSeekThumbPressed[] = ":/skin/seek_thumb_pressed.png";
inline constexpr const char kListIcon[] = ":/skin/list_icon.png";
inline constexpr const char kDrag[] = ":/skin/drag.png";
inline constexpr const char kDrag32[] = ":/skin/drag_32.png";
inline constexpr const char kPlaying[] = ":/skin/playing.png";
inline constexpr const char kLcdFormatOff[] = ":/skin/lcd_format_off.png";
inline constexpr const char kLcdFormatOn[] = ":/skin/lcd_format_on.png";
inline constexpr const char kLcdRates[] = ":/skin/lcd_rates.png";
inline constexpr const char kLcdBits[] = ":/skin/lcd_bits.png";
inline constexpr const char kLcdDigits[] = ":/skin/lcd_digits.png";
inline constexpr const char kAppIcon[] = ":/skin/mainframe.png";
inline constexpr const char kAppIcon256[] = ":/skin/mainframe_256.png";

// One image: file name without ".png", its size, and whether every pixel
// is opaque.
struct SkinImageInfo {
    std::string_view name;
    int width;
    int height;
    bool opaque;
};

// Every image the generator writes. ui/skin/CMakeLists.txt reads the names
// from the entries below (one entry a line, name first), so adding a line
// here adds the file to the build's outputs and to the resources.
inline constexpr std::array kSkinImages{
    SkinImageInfo{"background", 709, 567, true},
    SkinImageInfo{"button", 22, 21, false},
    SkinImageInfo{"button_pressed", 22, 21, false},
    SkinImageInfo{"led_off", 9, 9, false},
    SkinImageInfo{"led_on", 9, 9, false},
    SkinImageInfo{"seek_thumb", 30, 30, false},
    SkinImageInfo{"seek_thumb_pressed", 30, 30, false},
    SkinImageInfo{"list_icon", 16, 16, false},
    SkinImageInfo{"drag", 16, 16, false},
    SkinImageInfo{"drag_32", 32, 32, false},
    SkinImageInfo{"playing", 20, 20, false},
    SkinImageInfo{"lcd_format_off", 155, 15, true},
    SkinImageInfo{"lcd_format_on", 155, 15, true},
    SkinImageInfo{"lcd_rates", 75, 242, true},
    SkinImageInfo{"lcd_bits", 52, 97, true},
    SkinImageInfo{"lcd_digits", 220, 32, true},
    SkinImageInfo{"mainframe", 32, 32, false},
    SkinImageInfo{"mainframe_256", 256, 256, false},
};

}  // namespace skin
