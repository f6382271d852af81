#!/usr/bin/python3
"""Writes .docx documents with known tables, to be converted to .rtf by LibreOffice and read back:
deterministic, byte-identical on every run.

  generate_rtf_sources.py OUTDIR COUNT

Each document d00001.docx ... holds one to three tables between paragraphs, drawn by a seeded
generator from: horizontal merges (gridSpan), vertical merges (vMerge), both at once, a nested
table in a cell, cells of several paragraphs, text in Cyrillic, Japanese and other scripts,
fields (their result in the cell, their code not), tracked insertions and deletions; every
third document ends on a table.
"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_documents import DOC_HEAD, DOC_TAIL, NON_ASCII, WORDS, escape, para, run, tc, write_docx  # noqa: E402

SCRIPTS = NON_ASCII + ["Журнал учёта", "Сводная ведомость", "日本語の表", "四半期報告書", "売上集計表"]
WIDTH = 1600


def text(rnd):
    if rnd.randrange(3) == 0:
        return rnd.choice(SCRIPTS)
    if rnd.randrange(3) == 0:
        return str(rnd.randrange(1000000))
    return " ".join(rnd.choice(WORDS) for _ in range(rnd.randrange(1, 4)))


def field(rnd):
    """A complex field whose stored result is the text; its code is not."""
    result = text(rnd)
    return ('<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> MERGEFIELD %s '
            '</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>%s'
            '<w:r><w:fldChar w:fldCharType="end"/></w:r>' % (rnd.choice(WORDS), run(result)))


def revision(rnd, n):
    """A tracked insertion (kept) and a tracked deletion (left out)."""
    return ('<w:ins w:id="%d" w:author="a" w:date="2024-01-01T00:00:00Z">%s</w:ins>'
            '<w:del w:id="%d" w:author="a" w:date="2024-01-01T00:00:00Z"><w:r><w:delText>%s</w:delText></w:r></w:del>'
            % (n, run(" " + text(rnd)), n + 1, escape(rnd.choice(WORDS))))


def cell_content(rnd, depth, counter):
    kind = rnd.randrange(10)
    if kind == 0:
        return para(text(rnd)) + para(text(rnd))
    if kind == 1:
        return '<w:p>%s%s</w:p>' % (run(text(rnd) + " "), field(rnd))
    if kind == 2:
        counter[0] += 2
        return '<w:p>%s%s</w:p>' % (run(text(rnd)), revision(rnd, counter[0]))
    if kind == 3 and depth == 0:
        return para(text(rnd)) + table(rnd, 2, 2, depth + 1, counter) + para(text(rnd))
    return para(text(rnd))


def table(rnd, rows, cols, depth, counter):
    out = ['<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:tblBorders>'
           '<w:top w:val="single" w:sz="4"/><w:left w:val="single" w:sz="4"/><w:bottom w:val="single" w:sz="4"/>'
           '<w:right w:val="single" w:sz="4"/><w:insideH w:val="single" w:sz="4"/><w:insideV w:val="single" w:sz="4"/>'
           '</w:tblBorders></w:tblPr><w:tblGrid>']
    out.append('<w:gridCol w:w="%d"/>' % WIDTH * cols)
    out.append('</w:tblGrid>')
    # A block merged across and down (both ways at once), a merge across, a merge down.
    block = (rnd.randrange(1, rows - 1), rnd.randrange(cols - 1)) if rows > 2 and cols > 2 and rnd.randrange(2) else None
    across = (rnd.randrange(rows), rnd.randrange(cols - 1)) if cols > 1 and rnd.randrange(2) else None
    down = (rnd.randrange(rows - 1), rnd.randrange(cols)) if rows > 1 and rnd.randrange(2) else None
    covered = {}
    if block:
        r, c = block
        covered[(r, c)] = ("restart", 2)
        covered[(r, c + 1)] = None
        covered[(r + 1, c)] = ("continue", 2)
        covered[(r + 1, c + 1)] = None
    if across and any(k in covered for k in [across, (across[0], across[1] + 1)]):
        across = None
    if across:
        covered[across] = ("span", 2)
        covered[(across[0], across[1] + 1)] = None
    # A grid line that no row divides is no column in any format but the .docx grid: drop the
    # merge across that would leave one.
    if across and all(covered.get((r, across[1] + 1), ()) is None for r in range(rows)):
        del covered[across], covered[(across[0], across[1] + 1)]
    if down and not any(k in covered for k in [down, (down[0] + 1, down[1])]):
        covered[down] = ("restart", 1)
        covered[(down[0] + 1, down[1])] = ("continue", 1)
    for r in range(rows):
        out.append('<w:tr>')
        for c in range(cols):
            what = covered.get((r, c), ("", 1))
            if what is None:
                continue
            kind, span = what
            extra = '<w:gridSpan w:val="%d"/>' % span if span > 1 else ""
            if kind == "restart":
                extra += '<w:vMerge w:val="restart"/>'
            if kind == "continue":
                out.append(tc('<w:p/>', WIDTH * span, extra + '<w:vMerge/>'))
                continue
            content = para("Column %d" % (c + 1), bold=True) if r == 0 and depth == 0 else cell_content(rnd, depth, counter)
            out.append(tc(content, WIDTH * span, extra))
        out.append('</w:tr>')
    out.append('</w:tbl>')
    return "".join(out)


def document(rnd, number):
    counter = [0]
    body = [para("Document %d: %s" % (number, text(rnd)))]
    for t in range(rnd.randrange(1, 4)):
        body.append(table(rnd, rnd.randrange(2, 7), rnd.randrange(2, 6), 0, counter))
        last = t == 2 or rnd.randrange(2)
        if number % 3 == 0 and last:
            break  # the document ends on this table
        counter[0] += 2
        body.append('<w:p>%s%s</w:p>' % (run(text(rnd)), revision(rnd, counter[0])))
        if last:
            break
    return DOC_HEAD + "".join(body) + DOC_TAIL


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    outdir, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(outdir, exist_ok=True)
    for n in range(1, count + 1):
        path = os.path.join(outdir, "d%05d.docx" % n)
        if not os.path.exists(path):
            write_docx(path, document(random.Random("rtf-%d" % n), n))


if __name__ == "__main__":
    main()
