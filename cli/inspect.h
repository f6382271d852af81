#pragma once

#include "office/document/document.h"

#include <QJsonObject>

#include <ostream>
#include <string>
#include <vector>

namespace tabvance::cli {

// What the document engine reads from one document, as JSON:
//   {"file": PATH, "text": TEXT, "tables": [{"rowCount", "columnCount", "columnWidths",
//    "rows": [[cell text | null for a position covered by a merge | "" outside any cell]],
//    "merges": [{"row", "col", "rowSpan", "colSpan"}]}]}
// or {"file": PATH, "error": DESCRIPTION}.
QJsonObject documentToJson(const office::Document& document);

// `tabvance-cli inspect FILE...` (args without the command's name): prints a JSON array with
// one object per file, in the order given. Returns the exit status: 0 when every file was read,
// 1 when any failed, 2 on a usage error (no file named, an unknown option); --help prints the
// command's help.
int runInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace tabvance::cli
