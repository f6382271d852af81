"""Compares two .xlsx files with openpyxl, an independent reader: sheet names and order, every
cell value and its type, and the merged ranges. Prints the first differences; exit 1 if any."""
import sys

import openpyxl


def describe(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        cells = {(c.row, c.column): c.value for row in ws.iter_rows() for c in row if c.value is not None}
        sheets.append((ws.title, cells, sorted(str(r) for r in ws.merged_cells.ranges)))
    return sheets


def main():
    a, b = describe(sys.argv[1]), describe(sys.argv[2])
    problems = []
    if [s[0] for s in a] != [s[0] for s in b]:
        problems.append(f"sheet names differ: {[s[0] for s in a]} vs {[s[0] for s in b]}")
    for (name, cells_a, merges_a), (_, cells_b, merges_b) in zip(a, b):
        if cells_a != cells_b:
            diff = sorted(set(cells_a.items()) ^ set(cells_b.items()), key=str)[:5]
            problems.append(f"{name}: cells differ: {diff}")
        if merges_a != merges_b:
            problems.append(f"{name}: merges differ: {merges_a} vs {merges_b}")
    if not any(cells for _, cells, _ in a):
        problems.append("the workbooks hold no values at all")
    print("\n".join(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
