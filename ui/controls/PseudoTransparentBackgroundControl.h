#pragma once

class QImage;

// A control drawn over the form's skin: it keeps the slice of the skin that
// lies under it and paints that slice first, so that the form reads as one
// faceplate.
class IPseudoTransparentBackgroundControl {
public:
    virtual ~IPseudoTransparentBackgroundControl() = default;

    // Takes the control's slice of the parent's background, the image the
    // parent paints at its own origin. Called by the owner after the control
    // has its final place. False when no slice could be taken (no image, or
    // the control does not lie wholly on it); the control then paints no
    // background until a later call succeeds.
    virtual bool SetParentBackground(const QImage& parentBackground) = 0;
};
