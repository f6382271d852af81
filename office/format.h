#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tabvance::office {

// The cell formatting that travels from a document's table into a worksheet: what a paste of a
// table carries. Shared by the document model (what was read) and the workbook model (what is
// stored and written), so the copy between them is a plain assignment.

enum class HAlign : std::uint8_t { General, Left, Center, Right, Justify };
enum class VAlign : std::uint8_t { Bottom, Center, Top };
enum class BorderStyle : std::uint8_t { None, Thin, Medium, Thick, Double, Dashed, Dotted };

// Colours are 0xRRGGBB.
struct Border {
    BorderStyle style = BorderStyle::None;
    std::uint32_t color = 0x000000;
    bool operator==(const Border&) const = default;
};

struct CellFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool wrap = false;                      // multi-line text
    std::optional<std::uint32_t> fontColor; // unset: automatic
    std::optional<std::uint32_t> fill;      // unset: no fill
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    Border top, bottom, left, right;
    std::string numberFormat;               // empty: General
    bool operator==(const CellFormat&) const = default;
};

} // namespace tabvance::office
