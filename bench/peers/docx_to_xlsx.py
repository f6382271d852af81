#!/usr/bin/python3
"""What a Python user writes today to move Word tables or text into one workbook, with
python-docx and openpyxl. The benchmark runs it beside tabvance-cli export.

  docx_to_xlsx.py --tables -o OUT.xlsx INPUT...      every table of every document on its own sheet
  docx_to_xlsx.py --split TEXT -o OUT.xlsx INPUT...  every document's text on its own sheet,
                                                     paragraphs as rows, cells split at TEXT
An INPUT that is a folder stands for the .docx files in it and in every folder below it, as
tabvance-cli walks a folder: the folder's own files sorted by name, then its sub-folders level
by level, each sorted by name; names beginning with "." or "~" are left out.

It is written to be fair to the libraries, not naive: the cell grid of a table is fetched once
per table (python-docx's row.cells rebuilds it for every row, which makes long tables
quadratic), merged cells are written once, and the workbook is write-only (streamed), the
fastest openpyxl mode. Texts that are plainly numbers become numbers, as in the export.
"""

import os
import re
import sys

import docx
from docx.oxml.ns import qn
from docx.text.paragraph import Paragraph
from openpyxl import Workbook

NUMBER = re.compile(r"^[+-]?\d{1,15}(\.\d+)?$")


def value(text):
    if NUMBER.match(text) and not (len(text) > 1 and text[0] == "0" and text[1] != "."):
        return float(text)
    return text


def tables_to_sheets(document, book, counter):
    for table in document.tables:
        counter[0] += 1
        sheet = book.create_sheet("T%d" % counter[0])
        cols = len(table.columns)
        cells = table._cells  # the whole grid once; merged positions repeat the same cell
        seen = set()
        for start in range(0, len(cells), cols):
            row = []
            for cell in cells[start:start + cols]:
                if id(cell._tc) in seen:
                    row.append(None)
                    continue
                seen.add(id(cell._tc))
                row.append(value(cell.text))
            sheet.append(row)


def text_to_sheet(document, book, counter, delimiter):
    counter[0] += 1
    sheet = book.create_sheet("F%d" % counter[0])
    # Every paragraph of the main story in reading order, those inside table cells included.
    for p in document.element.body.iter(qn("w:p")):
        text = Paragraph(p, document).text
        sheet.append([value(v) for v in text.split(delimiter)] if delimiter else [value(text)])


def files_below(root):
    """The .docx files below root, breadth-first, each folder's entries sorted by name."""
    out = []
    level = [root]
    while level:
        below = []
        for folder in level:
            names = sorted(n for n in os.listdir(folder) if not n.startswith((".", "~")))
            paths = [os.path.join(folder, n) for n in names]
            out += [p for p in paths if p.endswith(".docx") and os.path.isfile(p)]
            below += [p for p in paths if os.path.isdir(p)]
        level = below
    return out


def main(argv):
    tables = False
    delimiter = None
    output = None
    inputs = []
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--tables":
            tables = True
        elif a == "--split":
            i += 1
            delimiter = argv[i]
        elif a == "-o":
            i += 1
            output = argv[i]
        elif os.path.isdir(a):
            inputs += files_below(a)
        else:
            inputs.append(a)
        i += 1
    if not output or not inputs:
        sys.exit(__doc__)
    book = Workbook(write_only=True)
    counter = [0]
    for path in inputs:
        document = docx.Document(path)
        if tables:
            tables_to_sheets(document, book, counter)
        else:
            text_to_sheet(document, book, counter, delimiter)
    if counter[0] == 0:
        book.create_sheet("Sheet1")
    book.save(output)
    print("peer: %d documents, %d sheets" % (len(inputs), counter[0]))


if __name__ == "__main__":
    main(sys.argv[1:])
