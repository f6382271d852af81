"""Prints what an independent reader (openpyxl) sees in an .xlsx file, one fact per line:

active<TAB>title
sheet<TAB>title
merge<TAB>sheet<TAB>A1:B2
width<TAB>sheet<TAB>column<TAB>width in characters
cell<TAB>sheet<TAB>A1<TAB>python type<TAB>repr(value)<TAB>b= i= u= color= fill= wrap= h= v= top= fmt=
"""
import sys

import openpyxl


def main(path):
    wb = openpyxl.load_workbook(path)
    print("active\t" + wb.active.title)
    for ws in wb.worksheets:
        print("sheet\t" + ws.title)
        for rng in sorted(str(r) for r in ws.merged_cells.ranges):
            print("merge\t%s\t%s" % (ws.title, rng))
        for key, dim in sorted(ws.column_dimensions.items()):
            if dim.width:
                print("width\t%s\t%s\t%.2f" % (ws.title, key, dim.width))
        print("selection\t%s\t%s" % (ws.title, ws.sheet_view.selection[0].activeCell))
        for row in ws.iter_rows():
            for c in row:
                if type(c).__name__ == "MergedCell" or (c.value is None and not c.has_style):
                    continue
                font, fill, al = c.font, c.fill, c.alignment
                color = font.color.rgb if font.color is not None and font.color.type == "rgb" else None
                fillc = fill.fgColor.rgb if fill.fill_type == "solid" else None
                print("cell\t%s\t%s\t%s\t%r\tb=%d i=%d u=%s color=%s fill=%s wrap=%d h=%s v=%s top=%s fmt=%s" % (
                    ws.title, c.coordinate, type(c.value).__name__, c.value,
                    bool(font.b), bool(font.i), font.u, color, fillc, bool(al.wrap_text),
                    al.horizontal, al.vertical, c.border.top.style, c.number_format))


if __name__ == "__main__":
    main(sys.argv[1])
