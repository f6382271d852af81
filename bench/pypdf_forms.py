#!/usr/bin/python3
"""The comparison for the PDF form benchmark: the fields of every PDF form of a folder read with
pypdf, a row a form, written as CSV (what a person would script without Tabvance).

    pypdf_forms.py FOLDER OUT.csv
"""
import csv
import os
import sys

from pypdf import PdfReader


def main():
    folder, out = sys.argv[1], sys.argv[2]
    rows, columns = [], {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".pdf"):
            continue
        values = {}
        for field, data in (PdfReader(os.path.join(folder, name)).get_fields() or {}).items():
            value = data.get("/V")
            if isinstance(value, list):
                value = "; ".join(str(v) for v in value)
            values[field] = "" if value is None else str(value)
            columns.setdefault(field, len(columns))
        rows.append((name, values))
    with open(out, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow(["File"] + list(columns))
        for name, values in rows:
            writer.writerow([name] + [values.get(c, "") for c in columns])


if __name__ == "__main__":
    main()
