#pragma once

// The texts the program shows in its own message boxes and title.
namespace app_strings {

// The application title: the main window's title and every message box's caption.
inline constexpr char kAppTitle[] = "Zarn Vantor";
// The name under which a running player answers a second start.
inline constexpr char kWindowClass[] = "ZarnVantorWnd";
// Play without an output device.
inline constexpr char kNoDevice[] = "Has not been selected output device.";
// The question before a changed play list is dropped.
inline constexpr char kSavePrompt[] = "Playlist has been changed.\nDo you want to save?";

}  // namespace app_strings
