"""Prints what an independent reader finds in a workbook, one line a row: openpyxl for .xlsx
(a "== title" line before each sheet's rows), Python's csv module for .csv (a "== csv" line).
Each row is a JSON array of its values from column A to its last value; numbers stay numbers,
and a formula would show as {"formula": text}."""
import csv
import json
import sys


def rows_of_sheet(ws):
    for row in ws.iter_rows():
        values = []
        for c in row:
            if c.data_type == "f":
                values.append({"formula": c.value})
            else:
                values.append(c.value)
        while values and values[-1] is None:
            values.pop()
        yield values


def main(path):
    if path.endswith(".csv"):
        print("== csv")
        with open(path, newline="", encoding="utf-8") as f:
            for record in csv.reader(f):
                print(json.dumps(record, ensure_ascii=False))
        return
    import openpyxl
    for ws in openpyxl.load_workbook(path).worksheets:
        print("== " + ws.title)
        for values in rows_of_sheet(ws):
            print(json.dumps(values, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
