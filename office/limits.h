#pragma once

namespace tabvance::office {

// The size of a worksheet. A document's table is read up to the same size, since a table with
// more rows or columns could never land on a sheet whole.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

} // namespace tabvance::office
