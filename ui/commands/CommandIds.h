#pragma once

// The identifiers of the player's commands: menu items, transport buttons
// and context-menu items that send the same identifier reach the same
// handler.
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_OPENAUDIOCD = 32786;
inline constexpr int ID_FILE_ADDFILE = 32787;
inline constexpr int ID_FILE_REMOVEFILE = 32798;
inline constexpr int ID_FILE_NEWPLAYLIST = 32788;
inline constexpr int ID_FILE_LOADPLAYLIST = 32789;
inline constexpr int ID_FILE_SAVEPLAYLIST = 32790;
inline constexpr int ID_APP_EXIT = 57665;

inline constexpr int ID_PLAYBACK_STOP = 32791;
inline constexpr int ID_PLAYBACK_PAUSE = 32792;
inline constexpr int ID_PLAYBACK_PLAY = 32793;
inline constexpr int ID_PLAYBACK_PREVIOUS = 32794;
inline constexpr int ID_PLAYBACK_NEXT = 32795;
inline constexpr int ID_PLAYBACK_SHUFFLE = 32796;
inline constexpr int ID_ORDER_DEFAULT = 32799;
inline constexpr int ID_ORDER_REPEATPLAYLIST = 32812;
inline constexpr int ID_ORDER_REPEATTITLE = 32813;

inline constexpr int ID_CONFIGURE_DEVICE = 32778;
inline constexpr int ID_APP_ABOUT = 57664;

inline constexpr int ID_POPUP_PLAY = 32816;
inline constexpr int ID_POPUP_PROPERTIES = 32805;

// Positions of the main menu's pop-ups.
inline constexpr int MENU_POS_PLAYBACK = 1;
inline constexpr int MENU_POS_CONFIGURE = 2;
