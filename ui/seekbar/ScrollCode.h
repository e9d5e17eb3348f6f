#pragma once

// The codes of a slider's scroll reports (CSeekbarSliderCtrl::hScroll),
// numbered as the classic horizontal scroll notifications.
enum ScrollCode : int {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,  // the thumb was let go at the position
    SB_THUMBTRACK = 5,     // the thumb is being dragged, now at the position
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,      // a scroll action has ended
};
