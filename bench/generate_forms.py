#!/usr/bin/env python3
"""Writes a folder of forms filled in from one template, for the form benchmark: an application
form with a table of labels and content controls (text, drop-down, date, check boxes), legacy
form fields in a paragraph, a repeating section and a group, each copy filled in differently.

    generate_forms.py FOLDER COUNT
"""
import os
import random
import sys
import zipfile

W = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
     'xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" '
     'xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')
FIRST = ["Anna", "Jan", "Olga", "Jürgen", "Marta", "Ильдар", "Sven", "Aiko", "Pedro", "Zofia"]
LAST = ["Berg", "Novák", "Petrova", "Müller", "Smith", "Иванов", "Lund", "Sato", "Alves", "Nowak"]
REGIONS = ["North", "South", "East", "West"]


def esc(t):
    return t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def run(t):
    return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % esc(t)


def sdt(props, content, n=[0]):
    n[0] += 1
    return '<w:sdt><w:sdtPr>%s<w:id w:val="%d"/></w:sdtPr><w:sdtContent>%s</w:sdtContent></w:sdt>' % (props, n[0], content)


def text(tag, value):
    return sdt('<w:alias w:val="%s"/><w:tag w:val="%s"/><w:text/>' % (tag, tag), run(value))


def box(tag, checked):
    return sdt('<w:tag w:val="%s"/><w14:checkbox><w14:checked w14:val="%d"/>'
               '<w14:checkedState w14:val="2612" w14:font="MS Gothic"/>'
               '<w14:uncheckedState w14:val="2610" w14:font="MS Gothic"/></w14:checkbox>' % (tag, checked),
               '<w:r><w:rPr><w:rFonts w:ascii="MS Gothic" w:hAnsi="MS Gothic"/></w:rPr><w:t>%s</w:t></w:r>'
               % ("\u2612" if checked else "\u2610"))


def legacy(ffdata, code, result):
    x = ('<w:r><w:fldChar w:fldCharType="begin"><w:ffData>%s</w:ffData></w:fldChar></w:r>'
         '<w:r><w:instrText xml:space="preserve"> %s </w:instrText></w:r>' % (ffdata, code))
    if result:
        x += '<w:r><w:fldChar w:fldCharType="separate"/></w:r>' + run(result)
    return x + '<w:r><w:fldChar w:fldCharType="end"/></w:r>'


def cell(content, width):
    return '<w:tc><w:tcPr><w:tcW w:w="%d" w:type="dxa"/></w:tcPr><w:p>%s</w:p></w:tc>' % (width, content)


def form(rng, i):
    name = "%s %s" % (rng.choice(FIRST), rng.choice(LAST))
    region = rng.choice(REGIONS)
    y, m, d = rng.randint(1940, 2005), rng.randint(1, 12), rng.randint(1, 28)
    rows = [
        ("Name", text("Name", name)),
        ("Member number", text("Number", str(10000 + i))),
        ("Region", sdt('<w:tag w:val="Region"/><w:dropDownList w:lastValue="%s">%s</w:dropDownList>' % (
            region, "".join('<w:listItem w:displayText="%s" w:value="%s"/>' % (r, r) for r in REGIONS)), run(region))),
        ("Date of birth", sdt('<w:tag w:val="BirthDate"/><w:date w:fullDate="%04d-%02d-%02dT00:00:00Z">'
                              '<w:dateFormat w:val="dd.MM.yyyy"/><w:lid w:val="de-DE"/></w:date>' % (y, m, d),
                              run("%02d.%02d.%04d" % (d, m, y)))),
        ("Annual fee", text("Fee", "%d.%02d" % (rng.randint(20, 400), rng.randint(0, 99)))),
        ("I agree to the terms", box("Agree", rng.random() < 0.8)),
        ("Photo may be published", box("Photo", rng.random() < 0.5)),
    ]
    table = ('<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/>'
             '<w:gridCol w:w="6000"/></w:tblGrid>' +
             "".join('<w:tr>%s%s</w:tr>' % (cell(run(label), 3000), cell(field, 6000)) for label, field in rows) +
             '</w:tbl>')
    contact = rng.randint(0, 2)
    legacy_par = ('<w:p>' + run("Reference: ") +
                  legacy('<w:name w:val="Reference"/><w:enabled/><w:textInput/>', "FORMTEXT", "R-%d" % i) +
                  run(" Newsletter: ") +
                  legacy('<w:name w:val="Newsletter"/><w:enabled/><w:checkBox><w:sizeAuto/><w:default w:val="0"/>%s'
                         '</w:checkBox>' % ("<w:checked/>" if rng.random() < 0.4 else ""), "FORMCHECKBOX", "") +
                  run(" Contact: ") +
                  legacy('<w:name w:val="Contact"/><w:enabled/><w:ddList><w:result w:val="%d"/><w:listEntry w:val="Mail"/>'
                         '<w:listEntry w:val="Phone"/><w:listEntry w:val="E-mail"/></w:ddList>' % contact,
                         "FORMDROPDOWN", "") + '</w:p>')
    items = "".join(sdt('<w15:repeatingSectionItem/>', '<w:p>' + run("Child: ") + text("Child", rng.choice(FIRST)) + '</w:p>')
                    for _ in range(rng.randint(0, 3)))
    body = ('<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr>%s</w:p>' % run("Application for membership") + table +
            legacy_par + sdt('<w:tag w:val="Children"/><w15:repeatingSection/>', items) +
            sdt('<w:tag w:val="Office"/><w:group/>',
                '<w:p>%s</w:p>' % run("For office use: ") + '<w:p>' + text("Notes", "checked by %s" % rng.choice(FIRST)) + '</w:p>') +
            '<w:sectPr/>')
    return '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s><w:body>%s</w:body></w:document>' % (W, body)


CT = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" '
      'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
RELS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
        'Target="word/document.xml"/></Relationships>')


def main(folder, count):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(23)
    for i in range(count):
        with zipfile.ZipFile(os.path.join(folder, "form%04d.docx" % i), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("[Content_Types].xml", CT)
            z.writestr("_rels/.rels", RELS)
            z.writestr("word/document.xml", form(rng, i))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
