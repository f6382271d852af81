"""Prints each record of a CSV file as Python's csv module reads it, one repr() a line."""
import csv
import sys

with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for record in csv.reader(f):
        print(repr(record))
