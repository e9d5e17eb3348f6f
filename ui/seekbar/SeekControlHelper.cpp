/*
 * Folds the slider's raw scroll codes into one begin, a run of steps and one end, with m_bTracking
 * as the only state between calls.
 */
#include "ui/seekbar/SeekControlHelper.h"

#include "ui/seekbar/ScrollCode.h"
#include "ui/seekbar/SeekControlEventListener.h"
#include "ui/seekbar/SeekbarSliderCtrl.h"

CSeekControlHelper::CSeekControlHelper(ISeekControlEventListener* pListener)
    : m_pListener(pListener)
{
}

void CSeekControlHelper::ProcessHScroll(int nSBCode, int nPos, const CSeekbarSliderCtrl* pSeekbar)
{
    switch (nSBCode) {
    case SB_THUMBTRACK:
        if (!m_bTracking) {
            m_bTracking = true;
            if (m_pListener != nullptr)
                m_pListener->OnSeekBegin(nPos);
        }
        if (m_pListener != nullptr)
            m_pListener->OnSeekTracking(nPos, m_bTracking);
        break;
    case SB_THUMBPOSITION:
    case SB_ENDSCROLL: {
        // A release sends SB_THUMBPOSITION and then SB_ENDSCROLL; the first ends the track and
        // this check drops the second.
        if (!m_bTracking)
            break;
        const int nEndPos = (nSBCode == SB_ENDSCROLL && pSeekbar != nullptr) ? pSeekbar->GetPos() : nPos;
        if (m_pListener != nullptr)
            m_pListener->OnSeekTracking(nEndPos, true);
        // Cleared between the two calls: IsTracking() is still true in the last OnSeekTracking and
        // false in OnSeekEnd.
        m_bTracking = false;
        if (m_pListener != nullptr)
            m_pListener->OnSeekEnd(nEndPos);
        break;
    }
    default:
        break;
    }
}
