/*
 * Cuts a sheet into lines and a line into tokens, each in one forward pass. The lines are views,
 * so the text must outlive them; the tokens are copies.
 */
#include "core/cue/CueLineSplitter.h"

namespace cue {

std::vector<std::u16string_view> SplitCueLines(std::u16string_view text)
{
    std::vector<std::u16string_view> lines;
    size_t start = 0;
    // A separator at the very end adds no empty line, but one in the middle does: "A\r\n\nB" gives
    // "A", "" and "B".
    while (start < text.size()) {
        const size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == u'\r' && start < text.size() && text[start] == u'\n')
            ++start;
    }
    return lines;
}

std::vector<std::u16string> SplitCueLine(std::u16string_view line)
{
    std::vector<std::u16string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        const char16_t c = line[i];
        if (c == u' ') {
            ++i;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            const size_t close = line.find(c, i + 1);
            const size_t end = close == std::u16string_view::npos ? line.size() : close;
            tokens.emplace_back(line.substr(i + 1, end - i - 1));
            // Scanning goes on right behind the closing quote, so "a"b gives the two tokens a and
            // b without a blank between them.
            i = close == std::u16string_view::npos ? line.size() : close + 1;
            continue;
        }
        const size_t blank = line.find(u' ', i);
        const size_t end = blank == std::u16string_view::npos ? line.size() : blank;
        tokens.emplace_back(line.substr(i, end - i));
        i = end;
    }
    return tokens;
}

}  // namespace cue
