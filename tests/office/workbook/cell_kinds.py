"""Prints what openpyxl finds in each cell of the first sheet of an .xlsx file, one cell a line:
coordinate<TAB>data type (s text, n number, f formula ...)<TAB>repr(value)."""
import sys

import openpyxl

ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            print("%s\t%s\t%r" % (c.coordinate, c.data_type, c.value))
