#!/usr/bin/python3
"""Compares what Tabvance reads from .rtf files natively with what it reads from another form of
the same documents, through `tabvance-cli inspect` (tables: grid size, merges and cell texts; and
the whole text).

  compare_rtf.py CLI corpus CORPUS_DIR
      every .rtf of the shared corpus against LibreOffice's .docx conversion of it
      (soffice --headless --convert-to docx), read by our .docx reader
  compare_rtf.py CLI generated OUTDIR [COUNT]
      COUNT (default 100) generated .docx with known tables (bench/generate_rtf_sources.py),
      each converted to .rtf by LibreOffice: the .rtf must read exactly as the .docx it came from

Prints one line a document and every difference; exits 1 when a generated document differs.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def inspect(cli, paths):
    out = subprocess.run([cli, "inspect"] + paths, capture_output=True, check=False).stdout
    return json.loads(out)


def soffice_convert(paths, target, outdir):
    """Converts files with LibreOffice, in one call, with a private profile."""
    os.makedirs(outdir, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="tabvance-cmp-") as profile:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                        "--convert-to", target, "--outdir", outdir] + paths,
                       capture_output=True, check=False, timeout=1800)


def table_view(t):
    return {"size": (t["rowCount"], t["columnCount"]),
            "merges": sorted((m["row"], m["col"], m["rowSpan"], m["colSpan"]) for m in t["merges"]),
            "rows": t["rows"]}


def differences(ours, theirs, with_text=True):
    """What differs between two inspect results, as lines."""
    if "error" in ours or "error" in theirs:
        return ["error: ours %r, theirs %r" % (ours.get("error"), theirs.get("error"))] \
            if ours.get("error") != theirs.get("error") else []
    out = []
    a, b = ours["tables"], theirs["tables"]
    if len(a) != len(b):
        out.append("table count: ours %d, theirs %d" % (len(a), len(b)))
    for i, (x, y) in enumerate(zip(a, b)):
        x, y = table_view(x), table_view(y)
        if x["size"] != y["size"]:
            out.append("table %d grid: ours %s rows x columns, theirs %s" % (i, x["size"], y["size"]))
        if x["merges"] != y["merges"]:
            out.append("table %d merges: ours %s, theirs %s" % (i, x["merges"], y["merges"]))
        for r, (rx, ry) in enumerate(zip(x["rows"], y["rows"])):
            if rx != ry:
                out.append("table %d row %d: ours %s | theirs %s" % (i, r, json.dumps(rx, ensure_ascii=False),
                                                                     json.dumps(ry, ensure_ascii=False)))
    if with_text and ours["text"] != theirs["text"]:
        k = next((i for i, (p, q) in enumerate(zip(ours["text"], theirs["text"])) if p != q),
                 min(len(ours["text"]), len(theirs["text"])))
        out.append("text differs at %d: ours %r | theirs %r" % (k, ours["text"][max(0, k - 20):k + 40],
                                                                theirs["text"][max(0, k - 20):k + 40]))
    return out


def corpus(cli, corpus_dir):
    rtfs = []
    with open(os.path.join(corpus_dir, "MANIFEST.tsv"), encoding="utf-8") as f:
        next(f)
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if len(cols) >= 8 and cols[7] == "rtf":
                rtfs.append(cols[0])
    with tempfile.TemporaryDirectory(prefix="tabvance-rtf-corpus-") as work:
        staged = []
        for rel in rtfs:  # flat names, so that the conversions do not clash
            dst = os.path.join(work, "in", rel.replace("/", "_"))
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copy(os.path.join(corpus_dir, rel), dst)
            staged.append(dst)
        soffice_convert(staged, "docx", os.path.join(work, "lo"))
        converted = [os.path.join(work, "lo", os.path.basename(p)[:-4] + ".docx") for p in staged]
        ours = inspect(cli, staged)
        theirs = inspect(cli, converted)
    tables = same = 0
    for rel, o, t in zip(rtfs, ours, theirs):
        diff = differences(o, t, with_text=False)
        n = max(len(o.get("tables", [])), len(t.get("tables", [])))
        tables += n
        bad = {int(d.split()[1]) for d in diff if d.startswith("table ") and d.split()[1].isdigit()}
        same += n - len(bad) - (abs(len(o.get("tables", [])) - len(t.get("tables", []))))
        print("%-50s %2d tables  %s" % (rel, n, "same" if not diff else "DIFFERENT"))
        for d in diff:
            print("    " + d)
    print("corpus: %d .rtf files, %d tables, %d the same on both sides" % (len(rtfs), tables, same))
    return 0


def generated(cli, outdir, count):
    src = os.path.join(outdir, "docx")
    subprocess.run([sys.executable, os.path.join(HERE, "generate_rtf_sources.py"), src, str(count)], check=True)
    docs = sorted(os.path.join(src, n) for n in os.listdir(src) if n.endswith(".docx"))
    rtfdir = os.path.join(outdir, "rtf")
    if len([n for n in os.listdir(rtfdir)] if os.path.isdir(rtfdir) else []) < len(docs):
        soffice_convert(docs, "rtf", rtfdir)
    rtfs = [os.path.join(rtfdir, os.path.basename(d)[:-5] + ".rtf") for d in docs]
    ours, theirs = inspect(cli, rtfs), inspect(cli, docs)
    failed = 0
    for path, o, t in zip(docs, ours, theirs):
        diff = differences(o, t)
        failed += bool(diff)
        if diff:
            print("%s DIFFERENT" % os.path.basename(path))
            for d in diff:
                print("    " + d)
    print("generated: %d documents, %d read exactly as their .docx, %d differ" % (len(docs), len(docs) - failed, failed))
    return 1 if failed else 0


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    cli, mode, where = sys.argv[1], sys.argv[2], sys.argv[3]
    if mode == "corpus":
        sys.exit(corpus(cli, where))
    if mode == "generated":
        sys.exit(generated(cli, where, int(sys.argv[4]) if len(sys.argv) > 4 else 100))
    sys.exit(__doc__)


if __name__ == "__main__":
    main()
