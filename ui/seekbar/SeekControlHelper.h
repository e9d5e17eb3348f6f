#pragma once

class CSeekbarSliderCtrl;
class ISeekControlEventListener;

// Owned by the form: turns the seek bar's scroll reports into the begin, the
// steps and the end of a seek for its listener, and tells the form while the
// user is dragging (IsTracking), so that position reports leave the thumb
// alone meanwhile.
class CSeekControlHelper {
public:
    explicit CSeekControlHelper(ISeekControlEventListener* pListener = nullptr);

    // Not owned; null makes the reports silent (the tracking flag still
    // follows them).
    void SetListener(ISeekControlEventListener* pListener) { m_pListener = pListener; }

    bool IsTracking() const { return m_bTracking; }

    // One scroll report of the seek bar (ScrollCode):
    // - SB_THUMBTRACK: the first one begins a track (OnSeekBegin); each is
    //   reported with OnSeekTracking.
    // - SB_THUMBPOSITION (at nPos) and SB_ENDSCROLL (at pSeekbar's position;
    //   nPos when there is no seek bar) end a track: OnSeekTracking once more,
    //   then OnSeekEnd. Without a track they do nothing.
    // - Every other code does nothing.
    void ProcessHScroll(int nSBCode, int nPos, const CSeekbarSliderCtrl* pSeekbar);

private:
    bool m_bTracking = false;
    ISeekControlEventListener* m_pListener;
};
