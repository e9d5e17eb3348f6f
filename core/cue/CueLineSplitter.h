#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cue {

// The lines of a sheet's text: separated by LF, CR or CR LF (16-bit units
// U+000A and U+000D, whatever the sheet's encoding was). No line is cut for
// its length.
std::vector<std::u16string_view> SplitCueLines(std::u16string_view text);

// The tokens of one line. A blank (U+0020 only; a tab is an ordinary
// character) separates tokens and runs of blanks make no empty tokens. A
// double quote or an apostrophe at the start of a token quotes it up to the
// next such character or the end of the line, blanks included; "" is an empty
// token. A quote inside a token is an ordinary character; there are no
// escapes. Every token is kept, however many there are.
std::vector<std::u16string> SplitCueLine(std::u16string_view line);

}  // namespace cue
