#pragma once

// Documents as a word processor makes them from one template: every document carries the same
// styles part (defaults, a table style with borders and shading, paragraph styles down a
// basedOn chain, a character style, and many styles nobody uses) and the same theme part, and
// the cells of its table take their look from those styles. For the tests of what documents
// share.

#include "tests/support/docxbuilder.h"

#include <string>

namespace testsupport {

// The content of <w:styles>: the character style "Strong" has the run properties `strong`
// ("<w:b/>"); `comment`, when given, goes into an XML comment at the end.
std::string templateStylesXml(const std::string& strong = "<w:b/>", const std::string& comment = "");
// A theme part that no reader looks into.
std::string templateThemeXml();
// A paragraph "Report N" and a table of three rows by two columns in the style "Grid": a
// heading cell (paragraph style "Heading": centred by its base style, underlined), a cell of
// the character style "Strong", a vertical merge, and cells of other styles.
std::string templateBodyXml(int n);
// Document number n from the template: its styles, its theme and that body.
DocxBuilder templateDocx(int n);

} // namespace testsupport
