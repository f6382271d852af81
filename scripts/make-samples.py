#!/usr/bin/env python3
"""Writes the sample documents of resources/Samples: small Word documents of our own making
that show what each export mode does (tables with merged cells, plain text, numbers, and a
file name outside ASCII). Run it after changing the content; the output is reproducible."""

import pathlib
import zipfile
from xml.sax.saxutils import escape

OUT = pathlib.Path(__file__).resolve().parent.parent / "resources" / "Samples"
STAMP = (2021, 8, 31, 12, 0, 0)  # fixed, so regenerating gives the same bytes

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>
</Types>"""

PACKAGE_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>
</Relationships>"""

DOCUMENT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>"""

CORE = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<dc:title>{title}</dc:title>
<dc:creator>Orlwyn</dc:creator>
<dcterms:created xsi:type="dcterms:W3CDTF">2021-08-31T12:00:00Z</dcterms:created>
</cp:coreProperties>"""


def run(text, bold=False, size=None):
    props = ""
    if bold or size:
        props = "<w:rPr>" + ("<w:b/>" if bold else "") + (f'<w:sz w:val="{size}"/>' if size else "") + "</w:rPr>"
    parts = text.split("\t")
    body = "<w:tab/>".join(f'<w:t xml:space="preserve">{escape(p)}</w:t>' for p in parts)
    return f"<w:r>{props}{body}</w:r>"


def para(text="", bold=False, size=None, align=None):
    ppr = f'<w:pPr><w:jc w:val="{align}"/></w:pPr>' if align else ""
    return f"<w:p>{ppr}{run(text, bold, size) if text else ''}</w:p>"


def heading(text):
    return para(text, bold=True, size=28)


def cell(text, width, span=1, vmerge=None, bold=False, shade=None, align=None):
    """text may hold "\n" for several paragraphs in one cell."""
    props = f'<w:tcW w:w="{width}" w:type="dxa"/>'
    if span > 1:
        props += f'<w:gridSpan w:val="{span}"/>'
    if vmerge == "restart":
        props += '<w:vMerge w:val="restart"/>'
    elif vmerge == "continue":
        props += "<w:vMerge/>"
    if shade:
        props += f'<w:shd w:val="clear" w:color="auto" w:fill="{shade}"/>'
    paras = "".join(para(line, bold=bold, align=align) for line in text.split("\n"))
    return f"<w:tc><w:tcPr>{props}</w:tcPr>{paras}</w:tc>"


def table(widths, rows):
    borders = "".join(f'<w:{side} w:val="single" w:sz="4" w:space="0" w:color="000000"/>'
                      for side in ("top", "left", "bottom", "right", "insideH", "insideV"))
    grid = "".join(f'<w:gridCol w:w="{w}"/>' for w in widths)
    body = "".join("<w:tr>" + "".join(r) + "</w:tr>" for r in rows)
    return (f'<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:tblBorders>{borders}</w:tblBorders></w:tblPr>'
            f"<w:tblGrid>{grid}</w:tblGrid>{body}</w:tbl>")


def document(blocks):
    sect = ('<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>'
            '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/>'
            "</w:sectPr>")
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document xmlns:w="{W}"><w:body>'
            + "".join(blocks) + sect + "</w:body></w:document>")


def write(name, title, blocks):
    OUT.mkdir(parents=True, exist_ok=True)
    path = OUT / name
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for part, text in (("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", PACKAGE_RELS),
                           ("docProps/core.xml", CORE.format(title=escape(title))),
                           ("word/_rels/document.xml.rels", DOCUMENT_RELS),
                           ("word/document.xml", document(blocks))):
            info = zipfile.ZipInfo(part, STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.encode("utf-8"))
    print(path.relative_to(OUT.parent.parent))


def quarterly_report():
    g = "D9E2F3"
    sales = table([2200, 1700, 1700, 1700, 1700], [
        [cell("Region", 2200, vmerge="restart", bold=True, shade=g),
         cell("Sales by quarter (units)", 6800, span=4, bold=True, shade=g, align="center")],
        [cell("", 2200, vmerge="continue", shade=g)]
        + [cell(q, 1700, bold=True, shade=g, align="center") for q in ("Q1", "Q2", "Q3", "Q4")],
        [cell("North", 2200)] + [cell(v, 1700, align="right") for v in ("1,240", "1,315", "1,402", "1,590")],
        [cell("South", 2200)] + [cell(v, 1700, align="right") for v in ("980", "1,020", "1,105", "1,160")],
        [cell("East", 2200)] + [cell(v, 1700, align="right") for v in ("1,410", "1,380", "1,455", "1,620")],
        [cell("Total", 2200, bold=True)] + [cell(v, 1700, bold=True, align="right")
                                           for v in ("3,630", "3,715", "3,962", "4,370")],
    ])
    staff = table([2600, 2600, 1800, 2000], [
        [cell(h, w, bold=True, shade=g) for h, w in (("Team", 2600), ("Lead", 2600), ("People", 1800), ("Site", 2000))],
        [cell("Field service", 2600, vmerge="restart"), cell("Ada Moreno", 2600), cell("12", 1800, align="right"),
         cell("Leeds", 2000)],
        [cell("", 2600, vmerge="continue"), cell("Tom Becker", 2600), cell("9", 1800, align="right"),
         cell("York", 2000)],
        [cell("Support desk", 2600), cell("Priya Nair", 2600), cell("7", 1800, align="right"),
         cell("Remote\n(two shifts)", 2000)],
        [cell("Head count", 5200, span=2, bold=True), cell("28", 1800, bold=True, align="right"), cell("", 2000)],
    ])
    risks = table([600, 4600, 1900, 1900], [
        [cell(h, w, bold=True, shade=g) for h, w in (("#", 600), ("Risk", 4600), ("Likelihood", 1900), ("Impact", 1900))],
        [cell("1", 600), cell("Supplier delays on spare parts", 4600), cell("Medium", 1900), cell("High", 1900)],
        [cell("2", 600), cell("Staff turnover in the support desk", 4600), cell("Low", 1900), cell("Medium", 1900)],
        [cell("3", 600), cell("Currency swings on imported tools", 4600),
         cell("To be assessed next quarter", 3800, span=2, align="center")],
    ])
    write("Quarterly Report.docx", "Quarterly Report", [
        heading("Quarterly Report"),
        para("Operations summary for the year, prepared for the board."),
        para("1. Sales", bold=True),
        para("Units sold per region and quarter. The heading cells are merged across and down."),
        sales, para(),
        para("2. Staff", bold=True),
        para("Teams, their leads and head count."),
        staff, para(),
        para("3. Risks", bold=True),
        risks, para(),
        para("Figures are unaudited."),
    ])


def meeting_minutes():
    write("Meeting Minutes.docx", "Meeting Minutes", [
        heading("Meeting Minutes"),
        para("Project steering group, 14 June, 10:00 to 11:30, room 2.04"),
        para("Present: Ada Moreno (chair), Tom Becker, Priya Nair, Luis Ortega"),
        para("Apologies: Mei Chen"),
        para("1. Minutes of the last meeting", bold=True),
        para("The minutes of 10 May were agreed without changes."),
        para("2. Progress", bold=True),
        para("Tom reported that the pilot sites went live on 1 June, two weeks later than planned, "
             "because the network upgrade at the York site took longer than expected."),
        para("Priya said the support desk handled 312 calls in the first week, most of them about log-in problems."),
        para("3. Budget", bold=True),
        para("Spending is on plan. The group agreed to move the training budget for July into August."),
        para("4. Any other business", bold=True),
        para("Luis asked for the site reports to use the same template; Ada will send one round."),
        para("Actions", bold=True),
        para("Ada:\tsend the report template to all sites by 21 June"),
        para("Tom:\tconfirm the new date for the Hull site"),
        para("Priya:\tsummarise the log-in problems for the next meeting"),
        para("Next meeting: 12 July, 10:00."),
    ])


def price_list():
    g = "E2EFD9"
    items = [
        ("007", "Hex key set, 9 pieces", "12.50", "10", "5%"),
        ("014", "Cordless drill 18 V", "89.99", "4", "0%"),
        ("021", "Safety glasses", "3.20", "150", "12.5%"),
        ("022", "Work gloves, size L", "4.75", "1,200", "15%"),
        ("035", "Cable ties, 500 pack", "6.10", "60", "7.5%"),
        ("048", "Spirit level 600 mm", "17.40", "25", "5%"),
        ("050", "Tool case, large", "1,249.00", "2", "0%"),
    ]
    rows = [[cell(h, w, bold=True, shade=g) for h, w in
             (("Code", 1000), ("Item", 3800), ("Unit price", 1500), ("Quantity", 1300), ("Discount", 1400))]]
    for code, item, price, qty, disc in items:
        rows.append([cell(code, 1000), cell(item, 3800), cell(price, 1500, align="right"),
                     cell(qty, 1300, align="right"), cell(disc, 1400, align="right")])
    write("Price List.docx", "Price List", [
        heading("Price List"),
        para("Prices in pounds, excluding VAT, valid until the end of the year."),
        table([1000, 3800, 1500, 1300, 1400], rows),
        para(),
        para("Codes keep their leading zeros; quantities above 1,000 take a further discount on request."),
    ])


def overview_outside_ascii():
    g = "FBE4D5"
    write("Übersicht Baustellen.docx", "Übersicht Baustellen", [
        heading("Übersicht der Baustellen"),
        para("Stand der Arbeiten je Straße, Woche 24. Größere Verzögerungen sind markiert."),
        table([3000, 2200, 1800, 2000], [
            [cell(h, w, bold=True, shade=g) for h, w in
             (("Straße", 3000), ("Bauleiter", 2200), ("Fortschritt", 1800), ("Bemerkung", 2000))],
            [cell("Hauptstraße", 3000), cell("Jürgen Weiß", 2200), cell("75%", 1800, align="right"),
             cell("", 2000)],
            [cell("Mühlenweg", 3000), cell("Zoë Brücker", 2200), cell("40%", 1800, align="right"),
             cell("Verzögerung", 2000)],
            [cell("Große Allee", 3000), cell("Åsa Lindqvist", 2200), cell("100%", 1800, align="right"),
             cell("abgeschlossen", 2000)],
        ]),
        para(),
        para("Nächste Begehung: Freitag, 8:00 Uhr, Treffpunkt Bauhof."),
    ])


if __name__ == "__main__":
    quarterly_report()
    meeting_minutes()
    price_list()
    overview_outside_ascii()
