#!/usr/bin/python3
"""Writes the benchmark document sets: deterministic, byte-identical on every run.

  generate_documents.py OUTDIR SET...

Sets:
  small        100 documents, 3 tables of 10 x 5 and 20 paragraphs each
  medium       1,000 documents of the same shape
  docsN        N documents of the same shape (docs100 ... docs10000, the count plot)
  large        20 documents, each one table of 5,000 x 8 and 2,000 paragraphs
  rowsN        one document with one table of N x 8 (rows1000 ... rows100000, the size plot;
               rows1048576 fills a sheet, its 1 GB of XML written as it is made)

Documents as word processors save them (the sets above are minimal three-part packages):
  realistic    1,000 documents of the small shape saved from python-docx's default template
               (349 KB styles part, theme, numbering, settings, thumbnail), in 10 folders
  realisticN   N documents of that kind (realistic100 ... realistic10000)
  realistic-lo the realistic set saved again by LibreOffice (soffice --convert-to docx), whose
               packages carry LibreOffice's own styles, numbering and theme
The realistic sets name their documents as people do: long names that share their first 30
characters ("Quarterly report 2024 - Region North - week 07.docx"), names written only in
Cyrillic or Japanese, and the same names again in every folder.

Each set goes into OUTDIR/SET/ (the minimal sets as d00001.docx, d00002.docx, ...). A set
already present with the right number of files is left alone. The content comes from a seeded
generator per document (the seed is the set's shape and the document's number), and ZIP
entries carry a fixed timestamp and fixed attributes, so two runs give the same bytes (for
realistic-lo: the same bytes for the same LibreOffice version; its dates are fixed too).
"""

import io
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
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
    """A long table without merges: the shape of an exported listing, in pieces of a row."""
    width = 1200
    yield '<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>'
    yield '<w:gridCol w:w="%d"/>' % width * cols
    yield '</w:tblGrid>'
    yield '<w:tr>' + "".join(tc(para("Field %d" % (c + 1), bold=True), width) for c in range(cols)) + '</w:tr>'
    for r in range(1, rows):
        yield '<w:tr>' + "".join(tc(para(cell_value(rnd, r, c)), width) for c in range(cols)) + '</w:tr>'
    yield '</w:tbl>'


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
    """The document.xml of a large table between paragraphs, in pieces: a table of a million
    rows is a gigabyte of XML, written out as it is made."""
    yield DOC_HEAD
    for _ in range(paragraphs // 2):
        yield para(paragraph_text(rnd))
    yield from plain_table(rnd, rows, 8)
    for _ in range(paragraphs - paragraphs // 2):
        yield para(paragraph_text(rnd))
    yield DOC_TAIL


def write_package(path, parts):
    """Writes (name, data) parts as a ZIP package with fixed dates and attributes; data is bytes,
    or pieces of text written out one after another (a part too large to hold at once)."""
    tmp = path + ".part"
    with zipfile.ZipFile(tmp, "w", compresslevel=6) as z:
        for name, data in parts:
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            info.create_system = 3
            if isinstance(data, bytes):
                z.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=6)
                continue
            with z.open(info, "w") as out:
                for piece in data:
                    out.write(piece.encode("utf-8"))
    os.replace(tmp, path)


def write_docx(path, document_xml):
    """document_xml: the part's text, or its pieces."""
    if isinstance(document_xml, str):
        document_xml = document_xml.encode("utf-8")
    write_package(path, [("[Content_Types].xml", CONTENT_TYPES.encode("utf-8")), ("_rels/.rels", RELS.encode("utf-8")),
                         ("word/document.xml", document_xml)])


# --- documents saved from a real template -------------------------------------------------------

FOLDERS = ["Region North", "Region South", "Region East", "Region West", "Регион Центр",
           "Регион Урал", "関東地方", "関西地方", "Archive 2023", "Archive 2024"]
TOPICS = ["week", "supplier review", "site inspection", "budget", "staff meeting"]
# Names with no letter that a sheet name keeps: they share "docx" and the digits only.
CYRILLIC = ["Отчёт о продажах", "Протокол совещания", "Сводная ведомость", "Акт проверки",
            "План работ", "Журнал учёта", "Смета расходов", "Перечень объектов",
            "Реестр договоров", "Справка о наличии"]
JAPANESE = ["四半期報告書", "会議議事録", "売上集計表", "点検記録", "作業計画書",
            "予算明細", "出荷一覧", "在庫報告", "契約台帳", "工程表"]
# Dates in core.xml that every saved document carries; fixed so that the bytes are too.
FIXED_W3CDTF = "2024-01-01T00:00:00Z"


def realistic_names(count):
    """Relative paths of count documents: 10 folders, the same names in each."""
    per_folder = max(1, -(-count // len(FOLDERS)))
    names = []
    for k in range(1, per_folder + 1):
        if k % 10 == 9:
            names.append("%s %02d.docx" % (CYRILLIC[(k // 10) % len(CYRILLIC)], k))
        elif k % 10 == 0:
            names.append("%s（%02d）.docx" % (JAPANESE[(k // 10) % len(JAPANESE)], k))
        else:
            region = FOLDERS[k % 4].split()[-1]
            names.append("Quarterly report 2024 - Region %s - %s %02d.docx" % (region, TOPICS[k % len(TOPICS)], k))
    paths = []
    for f in range(len(FOLDERS)):
        for n in names:
            if len(paths) < count:
                paths.append(os.path.join(FOLDERS[f], n))
    return paths


_TEMPLATE = []


def blank_template_document():
    """python-docx's default template, loaded once and emptied for every document (loading it
    parses a 349 KB styles part, which would take most of the generator's time)."""
    if not _TEMPLATE:
        import docx  # only the realistic sets need it
        _TEMPLATE.append(docx.Document())
    document = _TEMPLATE[0]
    body = document.element.body
    for child in list(body):
        if not child.tag.endswith("}sectPr"):
            body.remove(child)
    return document


def python_docx_document(rnd):
    """The small shape (3 tables of 10 x 5 with merges, 20 paragraphs) through python-docx."""
    document = blank_template_document()
    document.add_heading("Quarterly report " + rnd.choice(WORDS), level=1)
    for t in range(3):
        for p in range(7 if t < 2 else 6):
            style = "List Bullet" if p == 3 else None
            document.add_paragraph(paragraph_text(rnd), style=style)
        rows, cols = 10, 5
        table = document.add_table(rows=rows, cols=cols)
        table.style = "Table Grid"
        # table.cell() walks the whole grid on every call; the rows' own cells do not.
        cells = [row.cells for row in table.rows]
        for c in range(cols):
            run = cells[0][c].paragraphs[0].add_run("Column %d %s" % (c + 1, rnd.choice(WORDS)))
            run.bold = True
        for r in range(1, rows):
            for c in range(cols):
                cell = cells[r][c]
                cell.text = cell_value(rnd, r, c)
                if rnd.randrange(8) == 0:
                    cell.add_paragraph(cell_value(rnd, r, c))
        hmerge_row = rnd.randrange(1, rows)
        cells[hmerge_row][0].merge(cells[hmerge_row][1])
        vmerge_col = rnd.randrange(2, cols)
        vmerge_row = rnd.randrange(1, rows - 2)
        if not vmerge_row <= hmerge_row < vmerge_row + 3:
            cells[vmerge_row][vmerge_col].merge(cells[vmerge_row + 2][vmerge_col])
    document.add_paragraph(paragraph_text(rnd))
    buffer = io.BytesIO()
    document.save(buffer)
    return buffer.getvalue()


def normalised(package_bytes):
    """The parts of a saved package with the save's dates replaced by fixed ones."""
    parts = []
    with zipfile.ZipFile(io.BytesIO(package_bytes)) as z:
        for name in z.namelist():
            data = z.read(name)
            if name == "docProps/core.xml":
                data = re.sub(rb"(<dcterms:(?:created|modified)[^>]*>)[^<]*", rb"\g<1>" + FIXED_W3CDTF.encode(), data)
            parts.append((name, data))
    return parts


def make_realistic(folder, count):
    for i, rel in enumerate(realistic_names(count), start=1):
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_package(path, normalised(python_docx_document(random.Random("realistic-%d" % i))))


def make_realistic_lo(outdir, folder, count):
    """The realistic documents saved again by LibreOffice, in batches of 100 per call."""
    source = os.path.join(outdir, "realistic" if count == 1000 else "realistic%d" % count)
    make_set(outdir, os.path.basename(source))
    rels = realistic_names(count)
    with tempfile.TemporaryDirectory() as work:
        profile = os.path.join(work, "profile")
        for start in range(0, len(rels), 100):
            batch = rels[start:start + 100]
            staged = os.path.join(work, "in")
            converted = os.path.join(work, "out")
            shutil.rmtree(staged, ignore_errors=True)
            shutil.rmtree(converted, ignore_errors=True)
            os.makedirs(staged)
            for k, rel in enumerate(batch):  # one name per file, whatever the folders repeat
                shutil.copy(os.path.join(source, rel), os.path.join(staged, "s%03d.docx" % k))
            inputs = [os.path.join(staged, "s%03d.docx" % k) for k in range(len(batch))]
            for attempt in range(3):  # a fresh profile's first start may convert nothing
                subprocess.run(["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
                                "--convert-to", "docx:MS Word 2007 XML", "--outdir", converted] + inputs,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
                if all(os.path.exists(os.path.join(converted, "s%03d.docx" % k)) for k in range(len(batch))):
                    break
            else:
                sys.exit("generate_documents.py: LibreOffice did not convert the realistic documents")
            for k, rel in enumerate(batch):
                path = os.path.join(folder, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(os.path.join(converted, "s%03d.docx" % k), "rb") as f:
                    write_package(path, normalised(f.read()))


def count_files(folder):
    return sum(len([f for f in files if f.endswith(".docx")]) for _, _, files in os.walk(folder))


def make_set(outdir, name):
    if name == "realistic-lo" or name.startswith("realistic"):
        lo = name.startswith("realistic-lo")
        rest = name[len("realistic-lo"):] if lo else name[len("realistic"):]
        count = int(rest) if rest else 1000
        folder = os.path.join(outdir, name)
        if os.path.isdir(folder) and count_files(folder) == count:
            return
        shutil.rmtree(folder, ignore_errors=True)
        if lo:
            make_realistic_lo(outdir, folder, count)
        else:
            make_realistic(folder, count)
        return
    if name in ("small", "medium") or name.startswith("docs"):
        count = {"small": 100, "medium": 1000}.get(name) or int(name[4:])
        make = lambda i: small_document(random.Random("small-%d" % i))
    elif name == "large":
        count = 20
        make = lambda i: "".join(large_document(random.Random("large-%d" % i), 5000, 2000))
    elif name.startswith("rows"):
        rows = int(name[4:])
        count = 1
        # The largest (rows1048576, a sheet's every row) is written as it is made.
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
