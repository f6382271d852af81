"""Prints each record of a CSV file as Python's csv module reads it, one JSON array a line."""
import csv
import json
import sys

with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for record in csv.reader(f):
        print(json.dumps(record, ensure_ascii=False))
