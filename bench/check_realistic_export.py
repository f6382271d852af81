#!/usr/bin/python3
"""Exports real-looking folders in all four layouts with tabvance-cli and checks the result.

    /usr/bin/python3 bench/check_realistic_export.py CLI FOLDER...

e.g. with the sets of bench/generate_documents.py (realistic, realistic-lo: 1,000 documents
saved from one template, long names that share their first 30 characters, Cyrillic and
Japanese names, the same names in several folders):

    /usr/bin/python3 bench/check_realistic_export.py build/test/bin/tabvance-cli \\
        build/bench-data/realistic build/bench-data/realistic-lo

For every folder and layout it checks that the command says "Exported N of N documents" with
no failure, exits 0 and prints nothing on stderr, and reads the workbook back: sheet names
unique regardless of case and at most 31 characters; in the per-file layouts one sheet per
table (or document) besides "Sheet1", each named after its document (a number in front,
the clipped name, "_" and the table's number), and all sheets of one document with the same
number in front. Prints the summary line of each run; exits 1 when any check fails.
"""
import os
import re
import string
import subprocess
import sys
import tempfile

import docx
import openpyxl

SHEET_CHARS = set(string.ascii_letters + string.digits + " ")
LAYOUTS = [("tables", "single"), ("tables", "per-file"), ("text", "single"), ("text", "per-file")]


def candidate(file_name):
    return "".join(c for c in file_name if c in SHEET_CHARS)


def derived_prefix(base, candidates, limit):
    """The number in front of base when base is a clipped candidate with a number before it."""
    lead = len(re.match(r"\d*", base).group(0))
    for k in range(lead + 1):
        for c in candidates:
            if (base[:k] + c.replace("[", "").replace("]", ""))[:limit] == base:
                return base[:k]
    return None


def check(cli, folder, mode, layout, out_dir, table_count):
    problems = []
    files = sorted(os.path.join(d, f) for d, _, names in os.walk(folder) for f in names)
    out = os.path.join(out_dir, "%s-%s-%s.xlsx" % (os.path.basename(folder.rstrip("/")), mode, layout))
    args = [cli, "export", "--layout", layout, "-o", out, folder]
    if mode == "tables":
        args.insert(2, "--tables")
    run = subprocess.run(args, capture_output=True, text=True)
    line = run.stdout.strip()
    want = "Exported %d of %d documents to %s" % (len(files), len(files), out)
    if line != want:
        problems.append("summary line %r, expected %r" % (line, want))
    if run.returncode != 0:
        problems.append("exit status %d" % run.returncode)
    if run.stderr.strip():
        problems.append("stderr: %s" % run.stderr.strip().splitlines()[0])
    if not os.path.exists(out):
        return line, problems + ["no workbook written"]

    names = openpyxl.load_workbook(out, read_only=True).sheetnames
    folded = [n.casefold() for n in names]
    if len(set(folded)) != len(names):
        problems.append("sheet names repeat")
    if max(len(n) for n in names) > 31:
        problems.append("a sheet name is longer than 31 characters")
    if layout == "single":
        if names != ["Sheet1"]:
            problems.append("sheets %r" % names[:5])
        return line, problems
    expected = (table_count if mode == "tables" else len(files)) + 1
    if len(names) != expected or names[-1] != "Sheet1":
        problems.append("%d sheets, expected %d" % (len(names), expected))
    candidates = {candidate(os.path.basename(f)) for f in files}
    limit = 25 if mode == "tables" else 30
    prefixes = []  # (prefix, table number) newest sheet first
    for name in names[:-1]:
        base, number = name, 1
        if mode == "tables":
            m = re.fullmatch(r"(.*)_(\d+)", name)
            if not m:
                problems.append("%r has no table number" % name)
                continue
            base, number = m.group(1), int(m.group(2))
        prefix = derived_prefix(base, candidates, limit)
        if prefix is None:
            problems.append("%r is not named after a document" % name)
        prefixes.append((prefix, base, number))
    if mode == "tables":
        # A document's sheets stand together, last table first: one base for all of them.
        group = []
        for prefix, base, number in prefixes:
            group.append(base)
            if number == 1:
                if len(set(group)) != 1:
                    problems.append("one document's sheets are named %r" % group)
                group = []
    return line, problems


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cli = os.path.abspath(sys.argv[1])
    failed = False
    with tempfile.TemporaryDirectory(prefix="tabvance-realistic-") as out_dir:
        for folder in sys.argv[2:]:
            files = sorted(os.path.join(d, f) for d, _, names in os.walk(folder) for f in names)
            tables = sum(len(docx.Document(f).tables) for f in files)
            for mode, layout in LAYOUTS:
                line, problems = check(cli, folder, mode, layout, out_dir, tables)
                print("%s, %s, %s: %s%s" % (folder, mode, layout, line.replace(out_dir + "/", ""),
                                            "" if problems else "  [ok]"))
                for p in problems[:10]:
                    print("    " + p)
                failed = failed or bool(problems)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
