#!/usr/bin/python3
"""Compares Tabvance's own reading of legacy documents with LibreOffice's conversion of them
read by Tabvance's .docx reader (tabvance-cli inspect, with and without --via-libreoffice).

  compare_legacy.py CLI FILE_OR_FOLDER...

For every .doc/.rtf found (folders are walked), prints one line per file: "same", or what
differs (table count, a table's grid, cell texts), and a summary. Text is compared with runs
of white space made one space. Exit status 0 whatever the differences (they are for a person to
judge), 2 on a usage error.
"""

import json
import os
import subprocess
import sys


def inspect(cli, path, via):
    args = [cli, "inspect"] + (["--via-libreoffice"] if via else []) + [path]
    out = subprocess.run(args, capture_output=True, text=True, timeout=600).stdout
    try:
        return json.loads(out)[0]
    except (ValueError, IndexError):
        return {"error": "no output"}


def norm(s):
    return " ".join((s or "").split()) if s is not None else None


def table_diffs(i, a, b):
    out = []
    if (a["rowCount"], a["columnCount"]) != (b["rowCount"], b["columnCount"]):
        out.append("table %d: %dx%d here, %dx%d via LibreOffice" % (
            i + 1, a["rowCount"], a["columnCount"], b["rowCount"], b["columnCount"]))
        return out
    for r, (ra, rb) in enumerate(zip(a["rows"], b["rows"])):
        for c, (ca, cb) in enumerate(zip(ra, rb)):
            if norm(ca) != norm(cb):
                out.append("table %d cell (%d,%d): %r here, %r via LibreOffice" % (i + 1, r, c, ca, cb))
    return out


def compare(cli, path):
    ours, theirs = inspect(cli, path, False), inspect(cli, path, True)
    if "error" in ours or "error" in theirs:
        return ["error here: %s / via LibreOffice: %s" % (ours.get("error", "-"), theirs.get("error", "-"))], 0, 0
    ta, tb = ours["tables"], theirs["tables"]
    diffs = []
    if len(ta) != len(tb):
        diffs.append("%d tables here, %d via LibreOffice" % (len(ta), len(tb)))
    same = 0
    for i, (a, b) in enumerate(zip(ta, tb)):
        d = table_diffs(i, a, b)
        same += not d
        diffs += d
    return diffs, same, max(len(ta), len(tb))


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    cli = sys.argv[1]
    files = []
    for arg in sys.argv[2:]:
        if os.path.isdir(arg):
            for root, _, names in os.walk(arg):
                files += [os.path.join(root, n) for n in names if n.lower().endswith((".doc", ".rtf"))]
        else:
            files.append(arg)
    tables = same = identical = 0
    for f in sorted(files):
        diffs, s, n = compare(cli, f)
        tables += n
        same += s
        identical += not diffs
        print("%s: %s" % (f, "same" if not diffs else ""))
        for d in diffs[:8]:
            print("    " + d)
        if len(diffs) > 8:
            print("    ... %d more" % (len(diffs) - 8))
    print("%d files, %d identical; %d of %d tables the same" % (len(files), identical, same, tables))
    return 0


if __name__ == "__main__":
    sys.exit(main())
