"""A list that grows, as an independent reader sees it.

    append_check.py edit LIST.xlsx     a person's edits with openpyxl: a name corrected, a notes
                                       column, a formula, a second sheet, a filter, a wider column
    append_check.py entries LIST.xlsx  each ZIP entry: name, method and a hash of its packed bytes
    append_check.py rows LIST.xlsx     every sheet's rows (formulas as written, dates as
                                       "date YYYY-MM-DD FORMAT", numbers not in General as
                                       "number VALUE FORMAT"), the first sheet's filter and widths
"""
import datetime
import hashlib
import json
import struct
import sys
import zipfile


def edit(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    last_row, notes = ws.max_row, ws.max_column + 1
    ws.cell(row=2, column=2, value="Anna Berg-Lund")
    ws.cell(row=1, column=notes, value="My notes")
    ws.cell(row=2, column=notes, value="called back")
    ws.cell(row=3, column=notes, value="=LEN(A3)")
    summary = wb.create_sheet("Summary")
    summary["A1"] = "Forms"
    summary["B1"] = "=COUNTA(Forms!A:A)-1"
    ws.auto_filter.ref = "A1:%s%d" % (openpyxl.utils.get_column_letter(notes), last_row)
    ws.column_dimensions["B"].width = 30
    wb.save(path)


def entries(path):
    with zipfile.ZipFile(path) as z, open(path, "rb") as f:
        for info in z.infolist():
            f.seek(info.header_offset)
            header = f.read(30)
            name_length, extra_length = struct.unpack("<HH", header[26:30])
            f.seek(info.header_offset + 30 + name_length + extra_length)
            packed = f.read(info.compress_size)
            print(info.filename, info.compress_type, hashlib.sha256(packed).hexdigest()[:16])


def rows(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    for ws in wb.worksheets:
        print("== " + ws.title)
        for row in ws.iter_rows():
            values = []
            for c in row:
                v = c.value
                if isinstance(v, datetime.datetime):
                    v = "date %s %s" % (v.date().isoformat(), c.number_format)
                elif isinstance(v, (int, float)) and not isinstance(v, bool) and c.number_format != "General":
                    v = "number %s %s" % (v, c.number_format)
                values.append(v)
            while values and values[-1] is None:
                values.pop()
            print(json.dumps(values, ensure_ascii=False))
    first = wb.worksheets[0]
    print("filter", first.auto_filter.ref, "width B", first.column_dimensions["B"].width)


if __name__ == "__main__":
    {"edit": edit, "entries": entries, "rows": rows}[sys.argv[1]](sys.argv[2])
