// Writes the made-sprms-*.doc seeds of fuzz_doc: small Word 97-2003 files, built with
// tests/support's Word binary builder, whose rows reach the table sprms the shared corpus
// rarely holds (row definitions in the Data stream through sprmPHugePapx, cell inserts,
// deletes, merges, splits, vertical merges and alignment, the three shading sprms), breaks
// inside cells, and a file cut short. Build and run it from the repository's root:
//   c++ -std=c++20 -I. fuzz/make-doc-seeds.cpp tests/support/wordbinarybuilder.cpp -o /tmp/make-doc-seeds
//   /tmp/make-doc-seeds fuzz/corpus/doc

#include "tests/support/wordbinarybuilder.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

using namespace testsupport;

namespace {

std::string operand(std::initializer_list<unsigned> bytes) {
    std::string s;
    for (unsigned b : bytes)
        s += static_cast<char>(b);
    return s;
}

// Every table sprm the reader applies, after a definition of three cells (`all`), or those that
// fit a property page beside the others.
std::string rowSprms(bool all) {
    std::string g = tableDefinition({0, 1000, 2000, 3000}, {0x0001, 0x0002, 0x0060});
    g += sprm(0x7621, 1u | (2u << 8) | (500u << 16));       // sprmTInsert: two cells of 500 before cell 1
    g += sprm(0x5622, 0u | (1u << 8));                      // sprmTDelete: cell 0
    g += sprm(0x5624, 0u | (2u << 8));                      // sprmTMerge: cells 0 and 1
    g += sprm(0x5625, 1u | (2u << 8));                      // sprmTSplit: cell 1
    g += sprmBytes(0xD62B, operand({2, 2, 1}));             // sprmTVertMerge: cell 2 continues
    g += sprmBytes(0xD62C, operand({3, 0, 4, 1}));          // sprmTVertAlign: centred
    g += sprmBytes(0xD609, operand({4, 0x20, 0, 0x40, 0})); // sprmTDefTableShd80
    if (!all)
        return g;
    std::string shd = operand({30});
    for (int k = 0; k < 3; ++k)
        shd += operand({0, 0, 0, 0xFF, 0x20, 0x40, 0x60, 0, 0, 0});
    g += sprmBytes(0xD612, shd); // sprmTDefTableShd
    g += sprmBytes(0xD616, operand({10, 0, 0, 0, 0xFF, 1, 2, 3, 0, 0, 0}));
    g += sprmBytes(0xD60C, operand({10, 0, 0, 0, 0xFF, 4, 5, 6, 0, 0, 0}));
    g += sprm(0x548A, 1); // sprmTJc: centred
    return g;
}

std::string rowEndProps(const std::string& more) { return sprm(0x2416, 1) + sprm(0x2417, 1) + more; }

WordBinary rows(const std::string& rowEnd) {
    WordBinary w;
    for (int r = 0; r < 3; ++r) {
        w.paragraphs.push_back({"a\x0c"
                                "b",
                                '\a', inCell()});
        w.paragraphs.push_back({"c\x0e"
                                "d",
                                '\a', inCell()});
        w.paragraphs.push_back({"e\x0b"
                                "f",
                                '\a', inCell()});
        w.paragraphs.push_back({"g", '\a', inCell()});
        w.paragraphs.push_back({"", '\a', rowEnd});
    }
    w.paragraphs.push_back({"after", '\r', ""});
    return w;
}

void write(const std::string& folder, const std::string& name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << '\0' << bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-doc-seeds FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    const std::string sprms = rowSprms(true);

    write(folder, "made-sprms-in-page.doc", rows(rowEndProps(rowSprms(false))).bytes());

    WordBinary huge = rows(rowEndProps(sprm(0x6646, 0))); // sprmPHugePapx: at 0 in the Data stream
    huge.data += static_cast<char>(sprms.size() & 0xFF);
    huge.data += static_cast<char>(sprms.size() >> 8);
    huge.data += sprms;
    write(folder, "made-sprms-huge-papx.doc", huge.bytes());

    WordBinary cut = rows(rowEndProps(rowSprms(false)));
    cut.tableStreamFirst = true;
    const std::string whole = cut.bytes();
    write(folder, "made-sprms-cut-short.doc", whole.substr(0, whole.size() - 700));
    return 0;
}
