#!/usr/bin/python3
"""Word 97-2003 (.doc) documents written by LibreOffice from .docx files with known tables, and
the check that Tabvance's own .doc reading gives what its .docx reading of the source gives.

  generate_legacy.py make OUTDIR [COUNT]   writes OUTDIR/docx/dNNNNN.docx (COUNT, default 300)
                                           and converts them to OUTDIR/doc/ with soffice
  generate_legacy.py check CLI OUTDIR      reads every OUTDIR/doc/X.doc and OUTDIR/docx/X.docx
                                           with `CLI inspect` and lists what differs

The documents are deterministic (seeded per document) and mix what a reader of Word's binary
tables must get right: documents that end on a table, nested tables, horizontal and vertical
merges, non-ASCII text (Cyrillic, Japanese, accents), fields with their results, and tracked
insertions and deletions. `check` compares table count, grid, merges and cell texts exactly,
and the whole text; exit status 1 when anything differs.
"""

import json
import os
import random
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_documents import DOC_HEAD, DOC_TAIL, WORDS, cell_value, para, run, tc, write_docx  # noqa: E402

JAPANESE = ["東京都", "報告書", "売上高", "第一四半期", "株式会社"]
CYRILLIC = ["Отчёт", "Москва", "итого", "поставщик", "квартал"]


def text(rnd):
    k = rnd.randrange(4)
    if k == 0:
        return rnd.choice(JAPANESE) + " " + str(rnd.randrange(1000))
    if k == 1:
        return rnd.choice(CYRILLIC) + " " + rnd.choice(WORDS)
    return cell_value(rnd, 0, 0)


def field_para(rnd, number):
    """A complex field whose result shows (the code never does): the number-th table caption,
    as LibreOffice works it out again when it saves."""
    value = str(number)
    return ('<w:p>%s<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> SEQ '
            'Table \\* ARABIC </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>%s'
            '<w:r><w:fldChar w:fldCharType="end"/></w:r>%s</w:p>') % (
                run("Table "), run(value), run(" " + rnd.choice(WORDS)))


def tracked_para(rnd):
    """A tracked insertion (kept) and deletion (left out)."""
    return ('<w:p>%s<w:ins w:id="1" w:author="a" w:date="2024-01-01T00:00:00Z">%s</w:ins>'
            '<w:del w:id="2" w:author="a" w:date="2024-01-01T00:00:00Z"><w:r><w:delText>%s</w:delText></w:r></w:del>'
            '%s</w:p>') % (run(text(rnd) + " "), run("inserted "), escape("deleted "), run(rnd.choice(WORDS)))


def nested_table(rnd):
    width = 900
    rows = []
    for _ in range(2):
        rows.append('<w:tr>' + tc(para(text(rnd)), width) + tc(para(text(rnd)), width) + '</w:tr>')
    return ('<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>'
            '<w:gridCol w:w="%d"/><w:gridCol w:w="%d"/></w:tblGrid>%s</w:tbl>') % (width, width, "".join(rows))


def table(rnd, nested):
    """A table with a horizontal and a vertical merge, and now and then a nested table."""
    rows, cols, width = rnd.randrange(3, 7), rnd.randrange(2, 5), 2000
    out = ['<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>',
           '<w:gridCol w:w="%d"/>' % width * cols, '</w:tblGrid>']
    hrow = rnd.randrange(rows)
    vcol, vrow = rnd.randrange(cols), rnd.randrange(rows - 1)
    nest_at = (rnd.randrange(rows), rnd.randrange(cols)) if nested else None
    for r in range(rows):
        out.append('<w:tr>')
        c = 0
        while c < cols:
            if r == hrow and c == 0 and cols > 2 and not (vrow <= r <= vrow + 1 and vcol < 2):
                out.append(tc(para(text(rnd)), width * 2, '<w:gridSpan w:val="2"/>'))
                c += 2
                continue
            if c == vcol and vrow <= r <= vrow + 1 and r != hrow and not (hrow in (vrow, vrow + 1)):
                if r == vrow:
                    out.append(tc(para(text(rnd)), width, '<w:vMerge w:val="restart"/>'))
                else:
                    out.append(tc('<w:p/>', width, '<w:vMerge/>'))
                c += 1
                continue
            content = para(text(rnd))
            if nest_at == (r, c):
                content = para(text(rnd)) + nested_table(rnd) + '<w:p/>'
            elif rnd.randrange(6) == 0:
                content += para(text(rnd))
            out.append(tc(content, width))
            c += 1
        out.append('</w:tr>')
    out.append('</w:tbl>')
    return "".join(out)


def document(rnd):
    body = []
    tables = rnd.randrange(1, 4)
    captions = 0
    for t in range(tables):
        for _ in range(rnd.randrange(1, 4)):
            k = rnd.randrange(5)
            if k == 0:
                captions += 1
                body.append(field_para(rnd, captions))
            else:
                body.append(tracked_para(rnd) if k == 1 else para(text(rnd)))
        body.append(table(rnd, nested=rnd.randrange(4) == 0))
    if rnd.randrange(3):  # else the document ends on its table
        body.append(para(text(rnd)))
    return DOC_HEAD + "".join(body) + DOC_TAIL


def make(outdir, count):
    docx_dir, doc_dir = os.path.join(outdir, "docx"), os.path.join(outdir, "doc")
    os.makedirs(docx_dir, exist_ok=True)
    os.makedirs(doc_dir, exist_ok=True)
    names = []
    for i in range(1, count + 1):
        name = "d%05d" % i
        path = os.path.join(docx_dir, name + ".docx")
        if not os.path.exists(path):
            write_docx(path, document(random.Random("legacy-%d" % i)))
        if not os.path.exists(os.path.join(doc_dir, name + ".doc")):
            names.append(path)
    with tempfile.TemporaryDirectory() as profile:
        for k in range(0, len(names), 100):
            subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                            "--convert-to", "doc", "--outdir", doc_dir] + names[k:k + 100],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def inspect(cli, paths):
    out = subprocess.run([cli, "inspect"] + paths, capture_output=True, text=True).stdout
    return json.loads(out)


def check(cli, outdir):
    doc_dir, docx_dir = os.path.join(outdir, "doc"), os.path.join(outdir, "docx")
    names = sorted(n[:-4] for n in os.listdir(doc_dir) if n.endswith(".doc"))
    differing = 0
    tables = 0
    for k in range(0, len(names), 50):
        batch = names[k:k + 50]
        ours = inspect(cli, [os.path.join(doc_dir, n + ".doc") for n in batch])
        source = inspect(cli, [os.path.join(docx_dir, n + ".docx") for n in batch])
        for n, a, b in zip(batch, ours, source):
            tables += len(b.get("tables", []))
            problems = []
            if "error" in a or "error" in b:
                problems.append("error: %s / %s" % (a.get("error"), b.get("error")))
            else:
                if len(a["tables"]) != len(b["tables"]):
                    problems.append("%d tables, the source %d" % (len(a["tables"]), len(b["tables"])))
                for i, (ta, tb) in enumerate(zip(a["tables"], b["tables"])):
                    for key in ("rowCount", "columnCount", "rows", "merges"):
                        if ta[key] != tb[key]:
                            problems.append("table %d %s: %s, the source %s" % (i + 1, key, ta[key], tb[key]))
                if a["text"] != b["text"]:
                    problems.append("text: %r, the source %r" % (a["text"][:200], b["text"][:200]))
            if problems:
                differing += 1
                print(n + ":")
                for p in problems[:5]:
                    print("    " + p[:300])
    print("%d documents, %d tables in the sources; %d differ" % (len(names), tables, differing))
    return 1 if differing else 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 300)
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
