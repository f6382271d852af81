#pragma once

#include <string_view>

namespace tabvance::office {

// Page and column breaks as a cell shows them, for a document's tables and its text alike.
// Word gives a page break as '\f' and a column break as '\x0e'. One inside a line puts what
// follows it on a new page or column, so the line ends there, as at a line break; one at the
// start or end of a line (a paragraph holding nothing but a page break, a break before the
// paragraph mark) or beside another line end ends no line of its own.
inline bool isPageOrColumnBreak(char c) { return c == '\f' || c == '\x0e'; }

// Whether the break between `before` (what is kept of the line so far) and `after` (what
// follows the break) ends a line.
inline bool breakEndsLine(std::string_view before, std::string_view after) {
    const auto lineEnd = [](char c) { return c == '\n' || c == '\r' || c == '\v'; };
    while (!after.empty() && isPageOrColumnBreak(after.front()))
        after.remove_prefix(1);
    return !before.empty() && !lineEnd(before.back()) && !after.empty() && !lineEnd(after.front());
}

} // namespace tabvance::office
