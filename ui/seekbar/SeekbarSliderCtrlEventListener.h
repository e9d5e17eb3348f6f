#pragma once

// Told by CSeekbarSliderCtrl when the left button goes down on it (true) and
// when the press ends (false: released, or the slider enabled or disabled
// while pressed).
class ISeekbarSliderCtrlEventListener {
public:
    virtual ~ISeekbarSliderCtrlEventListener() = default;
    virtual void OnSliderPressed(bool bPressed) = 0;
};
