#pragma once

#include <vector>

// The list's column widths: every column at least nMinColumnWidth wide (when
// that is above 0), and the last column filling the rest of the client width,
// never narrower than nMinColumnWidth. Changes the widths in place and tells
// whether any of them changed.
bool ApplyColumnWidthRule(std::vector<int>& widths, int nMinColumnWidth, int nClientWidth);
