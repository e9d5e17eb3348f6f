/*
 * Raises narrow columns to the minimum, then gives the last one the remaining client width.
 */
#include "ui/playlist/ColumnWidthRule.h"

#include <algorithm>
#include <cstdint>

bool ApplyColumnWidthRule(std::vector<int>& widths, int nMinColumnWidth, int nClientWidth)
{
    bool bChanged = false;
    if (widths.empty())
        return bChanged;

    if (nMinColumnWidth > 0) {
        for (int& nWidth : widths) {
            if (nWidth < nMinColumnWidth) {
                nWidth = nMinColumnWidth;
                bChanged = true;
            }
        }
    }

    int64_t nRest = nClientWidth;
    for (size_t i = 0; i + 1 < widths.size(); ++i)
        nRest -= widths[i];
    // Widths 50, 100, 80 with minimum 60 and client width 300 become 60, 100, 140. If the others
    // overfill the client, the last gets the minimum.
    const int64_t nLast = std::max<int64_t>(nRest, nMinColumnWidth);
    if (nLast >= 0 && nLast != widths.back()) {
        widths.back() = int(std::min<int64_t>(nLast, INT32_MAX));
        bChanged = true;
    }
    return bChanged;
}
