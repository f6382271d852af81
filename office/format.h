#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    std::string numberFormat; // empty: General
    bool operator==(const CellFormat&) const = default;
};

// The one hash of a format: for the tables of distinct formats a document's table and a
// workbook keep, and the writer's lookups.
struct CellFormatHash {
    std::size_t operator()(const CellFormat& f) const {
        std::size_t seed = 0;
        auto combine = [&seed](auto v) {
            seed ^= std::hash<decltype(v)>()(v) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
        };
        combine((f.bold ? 1u : 0u) | (f.italic ? 2u : 0u) | (f.underline ? 4u : 0u) | (f.wrap ? 8u : 0u) |
                (static_cast<unsigned>(f.hAlign) << 4) | (static_cast<unsigned>(f.vAlign) << 8));
        combine(f.fontColor.value_or(0xFF000000u));
        combine(f.fill.value_or(0xFF000000u));
        for (const Border* b : {&f.top, &f.bottom, &f.left, &f.right})
            combine((static_cast<std::uint64_t>(b->style) << 32) | b->color);
        combine(std::hash<std::string>()(f.numberFormat));
        return seed;
    }
};

} // namespace tabvance::office
