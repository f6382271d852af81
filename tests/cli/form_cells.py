"""Prints what an independent reader finds on the first sheet of a workbook, one line a row as a
JSON array from column A to its last value: openpyxl for .xlsx, where a logical value stays a
JSON true/false and a date reads "date YYYY-MM-DD FORMAT"; Python's csv module for .csv."""
import csv
import datetime
import json
import sys


def main(path):
    if path.endswith(".csv"):
        with open(path, newline="", encoding="utf-8") as f:
            for record in csv.reader(f):
                print(json.dumps(record, ensure_ascii=False))
        return
    import openpyxl
    ws = openpyxl.load_workbook(path).worksheets[0]
    print("== " + ws.title)
    for row in ws.iter_rows():
        values = []
        for c in row:
            v = c.value
            if isinstance(v, datetime.datetime):
                v = "date %s %s" % (v.date().isoformat(), c.number_format)
            values.append(v)
        while values and values[-1] is None:
            values.pop()
        print(json.dumps(values, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
