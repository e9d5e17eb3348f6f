#pragma once

// Told by CSeekControlHelper how the user's drag of the seek bar goes: it
// begins once, is reported at every step (and once more at its end), and ends
// once with the position to seek to.
class ISeekControlEventListener {
public:
    virtual ~ISeekControlEventListener() = default;
    virtual void OnSeekTracking(int nPos, bool bTracking) = 0;
    virtual void OnSeekBegin(int nPos) = 0;
    virtual void OnSeekEnd(int nPos) = 0;
};
