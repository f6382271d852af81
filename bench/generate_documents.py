#!/usr/bin/python3
"""Writes the benchmark document sets: deterministic, byte-identical on every run.

  generate_documents.py OUTDIR SET...

Sets:
  small        100 documents, 3 tables of 10 x 5 and 20 paragraphs each
  medium       1,000 documents of the same shape
  docsN        N documents of the same shape (docs100 ... docs10000, the count plot)
  large        20 documents, each one table of 5,000 x 8 and 2,000 paragraphs
  rowsN        one document with one table of N x 8 (rows1000 ... rows100000, the size plot)

Each set goes into OUTDIR/SET/ as d00001.docx, d00002.docx, ... A set already present with the
right number of files is left alone. The content comes from a seeded generator per document
(the seed is the set's shape and the document's number), and ZIP entries carry a fixed
timestamp and fixed attributes, so two runs give the same bytes.
"""

import os
import random
import sys
import zipfile
from xml.sax.saxutils import escape

FIXED_TIME = (1980, 1, 1, 0, 0, 0)

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '</Types>')
RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
    'Target="word/document.xml"/></Relationships>')
DOC_HEAD = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>')
DOC_TAIL = '<w:sectPr/></w:body></w:document>'

WORDS = ("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike "
         "november oscar papa quebec romeo sierra tango uniform victor whiskey xray yankee zulu "
         "invoice region total quarter supplier order amount status pending shipped").split()
# Text beyond ASCII: accents, Greek, Cyrillic, CJK, an emoji outside the BMP.
NON_ASCII = ["Müller", "Ærøskøbing", "São Paulo", "Δοκιμή", "Привет", "東京", "naïve café",
             "Łódź", "Smørrebrød", "€ 12,50", "niño", "🙂 ok"]


def run(text):
    return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % escape(text)


def para(text, bold=False):
    if bold:
        return '<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">%s</w:t></w:r></w:p>' % escape(text)
    return '<w:p>%s</w:p>' % run(text)


def cell_value(rnd, r, c):
    kind = rnd.randrange(6)
    if kind == 0:
        return str(rnd.randrange(100000))
    if kind == 1:
        return "%d.%02d" % (rnd.randrange(10000), rnd.randrange(100))
    if kind == 2:
        return "%04d-%02d-%02d" % (rnd.randrange(1990, 2030), rnd.randrange(1, 13), rnd.randrange(1, 29))
    if kind == 3:
        return rnd.choice(NON_ASCII)
    return " ".join(rnd.choice(WORDS) for _ in range(rnd.randrange(1, 4)))


def tc(content, width, extra=""):
    return '<w:tc><w:tcPr><w:tcW w:w="%d" w:type="dxa"/>%s</w:tcPr>%s</w:tc>' % (width, extra, content)


def small_table(rnd, rows=10, cols=5):
    """A table with a header row, a horizontal merge, a vertical merge and multi-paragraph cells."""
    width = 1800
    out = ['<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>']
    out.append('<w:gridCol w:w="%d"/>' % width * cols)
    out.append('</w:tblGrid>')
    hmerge_row = rnd.randrange(1, rows)
    vmerge_col = rnd.randrange(cols)
    vmerge_row = rnd.randrange(1, rows - 2)
    for r in range(rows):
        out.append('<w:tr>')
        c = 0
        while c < cols:
            if r == 0:
                out.append(tc(para("Column %d %s" % (c + 1, rnd.choice(WORDS)), bold=True), width))
                c += 1
                continue
            if r == hmerge_row and c == 0:
                out.append(tc(para(cell_value(rnd, r, c)), width * 2, '<w:gridSpan w:val="2"/>'))
                c += 2
                continue
            if c == vmerge_col and vmerge_row <= r < vmerge_row + 3 and r != hmerge_row:
                if r == vmerge_row:
                    out.append(tc(para(cell_value(rnd, r, c)), width, '<w:vMerge w:val="restart"/>'))
                else:
                    out.append(tc('<w:p/>', width, '<w:vMerge/>'))
                c += 1
                continue
            if rnd.randrange(8) == 0:
                content = para(cell_value(rnd, r, c)) + para(cell_value(rnd, r, c))
            else:
                content = para(cell_value(rnd, r, c))
            out.append(tc(content, width))
            c += 1
        out.append('</w:tr>')
    out.append('</w:tbl>')
    return "".join(out)


def plain_table(rnd, rows, cols):
    """A long table without merges: the shape of an exported listing."""
    width = 1200
    head = ['<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>',
            '<w:gridCol w:w="%d"/>' % width * cols, '</w:tblGrid>']
    out = head
    out.append('<w:tr>' + "".join(tc(para("Field %d" % (c + 1), bold=True), width) for c in range(cols)) + '</w:tr>')
    for r in range(1, rows):
        out.append('<w:tr>' + "".join(tc(para(cell_value(rnd, r, c)), width) for c in range(cols)) + '</w:tr>')
    out.append('</w:tbl>')
    return "".join(out)


def paragraph_text(rnd):
    """A sentence with commas (the text mode splits at them), numbers and now and then non-ASCII."""
    parts = []
    for _ in range(rnd.randrange(3, 7)):
        k = rnd.randrange(5)
        if k == 0:
            parts.append(str(rnd.randrange(1000000)))
        elif k == 1:
            parts.append(rnd.choice(NON_ASCII))
        else:
            parts.append(" ".join(rnd.choice(WORDS) for _ in range(rnd.randrange(1, 5))))
    return ", ".join(parts)


def small_document(rnd):
    body = []
    for t in range(3):
        for _ in range(7 if t < 2 else 6):
            body.append(para(paragraph_text(rnd)))
        body.append(small_table(rnd))
    body.append(para(paragraph_text(rnd)))
    return DOC_HEAD + "".join(body) + DOC_TAIL


def large_document(rnd, rows, paragraphs):
    body = [para(paragraph_text(rnd)) for _ in range(paragraphs // 2)]
    body.append(plain_table(rnd, rows, 8))
    body.extend(para(paragraph_text(rnd)) for _ in range(paragraphs - paragraphs // 2))
    return DOC_HEAD + "".join(body) + DOC_TAIL


def write_docx(path, document_xml):
    tmp = path + ".part"
    with zipfile.ZipFile(tmp, "w") as z:
        for name, data in (("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", RELS),
                           ("word/document.xml", document_xml)):
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            info.create_system = 3
            z.writestr(info, data.encode("utf-8"), compress_type=zipfile.ZIP_DEFLATED, compresslevel=6)
    os.replace(tmp, path)


def make_set(outdir, name):
    if name in ("small", "medium") or name.startswith("docs"):
        count = {"small": 100, "medium": 1000}.get(name) or int(name[4:])
        make = lambda i: small_document(random.Random("small-%d" % i))
    elif name == "large":
        count = 20
        make = lambda i: large_document(random.Random("large-%d" % i), 5000, 2000)
    elif name.startswith("rows"):
        rows = int(name[4:])
        count = 1
        make = lambda i: large_document(random.Random("rows-%d" % rows), rows, 20)
    else:
        sys.exit("generate_documents.py: unknown set " + name)
    folder = os.path.join(outdir, name)
    os.makedirs(folder, exist_ok=True)
    present = [f for f in os.listdir(folder) if f.endswith(".docx")]
    if len(present) == count:
        return
    for f in os.listdir(folder):
        os.remove(os.path.join(folder, f))
    for i in range(1, count + 1):
        write_docx(os.path.join(folder, "d%05d.docx" % i), make(i))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    for name in sys.argv[2:]:
        make_set(sys.argv[1], name)


if __name__ == "__main__":
    main()
