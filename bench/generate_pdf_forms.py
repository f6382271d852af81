#!/usr/bin/env python3
"""Writes a folder of one-page PDF forms filled in from one template, for the PDF form benchmark:
an AcroForm as a form designer saves it, with a page of labels, a font, an appearance stream for
every widget, and twelve fields (text fields, two check boxes, a radio group of three buttons, a
combo box, a list box, a number and a date field with their format scripts, and a group with two
named kids), each copy filled in differently.

    generate_pdf_forms.py FOLDER COUNT
"""
import os
import random
import sys

FIRST = ["Anna", "Jan", "Olga", "Jürgen", "Marta", "Sven", "Aiko", "Pedro", "Zofia", "Ilse"]
LAST = ["Berg", "Novák", "Petrova", "Müller", "Smith", "Lund", "Sato", "Alves", "Nowak", "Kahn"]
CITIES = ["Oslo", "Bergen", "Trondheim", "Stavanger"]
LANGUAGES = ["de", "en", "fr", "no"]


def literal(text):
    """A PDF text string: PDFDocEncoding when it is Latin-1, else UTF-16BE with its mark."""
    try:
        raw = text.encode("latin-1")
    except UnicodeEncodeError:
        return b"<FEFF" + text.encode("utf-16-be").hex().upper().encode() + b">"
    return b"(" + raw.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


class Pdf:
    def __init__(self):
        self.objects = []

    def add(self, body):
        self.objects.append(body)
        return len(self.objects)

    def stream(self, dictionary, content):
        return self.add(b"<< %s /Length %d >>\nstream\n%s\nendstream" % (dictionary, len(content), content))

    def bytes(self, root):
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for n, body in enumerate(self.objects, 1):
            offsets.append(len(out))
            out += b"%d 0 obj\n%s\nendobj\n" % (n, body)
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        for o in offsets:
            out += b"%010d 00000 n \n" % o
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(self.objects) + 1, root, xref)
        return bytes(out)


def form(rng):
    pdf = Pdf()
    catalog = pdf.add(None)
    pages = pdf.add(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    page = pdf.add(None)
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    labels = ["Name", "E-mail", "Agree", "Newsletter", "Size", "City", "Languages", "Amount", "Due",
              "Applicant name", "Applicant birth"]
    content = b"BT /F1 10 Tf " + b" ".join(b"50 %d Td (%s) Tj" % (740 - 40 * i, l.encode()) for i, l in enumerate(labels)) + b" ET"
    contents = pdf.stream(b"", content)
    fields, widgets = [], []

    def appearance(text):
        return pdf.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /F1 %d 0 R >> >>" % font,
                          b"/Tx BMC q BT /F1 10 Tf 2 6 Td " + literal(text) + b" Tj ET Q EMC")

    y = [740]

    def rect():
        y[0] -= 40
        return b"/Rect [150 %d 350 %d]" % (y[0] + 40, y[0] + 60)

    def widget(body, parent=None, top=True):
        n = pdf.add(b"<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R " + rect() + b" " + body +
                    (b" /Parent %d 0 R" % parent if parent else b"") + b" >>")
        widgets.append(n)
        if top:
            fields.append(n)
        return n

    def text(name, value, extra=b"", parent=None, top=True):
        ap = appearance(value)
        return widget(b"/FT /Tx /T " + literal(name) + b" /V " + literal(value) + b" /DA (/F1 10 Tf 0 g) /AP << /N %d 0 R >> " % ap + extra,
                      parent, top)

    name = "%s %s" % (rng.choice(FIRST), rng.choice(LAST))
    text("Name", name)
    text("Email", name.split()[0].lower() + "@example.org")
    on, off = appearance("X"), appearance("")
    for box in ("Agree", "Newsletter"):
        state = b"/Yes" if rng.random() < 0.5 else b"/Off"
        widget(b"/FT /Btn /T " + literal(box) + b" /V " + state + b" /AS " + state +
               b" /AP << /N << /Yes %d 0 R /Off %d 0 R >> >>" % (on, off))
    size = rng.choice([b"/S", b"/M", b"/L"])
    group = pdf.add(None)
    fields.append(group)
    kids = []
    for s in (b"/S", b"/M", b"/L"):
        kids.append(widget(b"/AS " + (s if s == size else b"/Off") + b" /AP << /N << " + s + b" %d 0 R /Off %d 0 R >> >>" % (on, off),
                           group, top=False))
    pdf.objects[group - 1] = (b"<< /FT /Btn /Ff 49152 /T (Size) /V " + size + b" /Kids [" +
                              b" ".join(b"%d 0 R" % k for k in kids) + b"] >>")
    city = rng.choice(CITIES)
    widget(b"/FT /Ch /Ff 131072 /T (City) /Opt [" + b" ".join(literal(c) for c in CITIES) + b"] /V " + literal(city) +
           b" /AP << /N %d 0 R >>" % appearance(city))
    chosen = rng.sample(LANGUAGES, 2)
    widget(b"/FT /Ch /Ff 2097152 /T (Languages) /Opt [" + b" ".join(literal(c) for c in LANGUAGES) + b"] /V [" +
           b" ".join(literal(c) for c in chosen) + b"] /AP << /N %d 0 R >>" % appearance(", ".join(chosen)))
    amount = "%d.%02d" % (rng.randrange(100, 100000), rng.randrange(100))
    text("Amount", amount, b"/AA << /F << /S /JavaScript /JS (AFNumber_Format\\(2, 0, 0, 0, \"\", true\\);) >> "
                           b"/K << /S /JavaScript /JS (AFNumber_Keystroke\\(2, 0, 0, 0, \"\", true\\);) >> >>")
    due = "%02d.%02d.%d" % (rng.randrange(1, 29), rng.randrange(1, 13), rng.randrange(2024, 2027))
    text("Due", due, b"/AA << /F << /S /JavaScript /JS (AFDate_FormatEx\\(\"dd.mm.yyyy\"\\);) >> >>")
    applicant = pdf.add(None)
    fields.append(applicant)
    a = text("name", name, parent=applicant, top=False)
    b = text("birth", "%d-%02d-%02d" % (rng.randrange(1940, 2005), rng.randrange(1, 13), rng.randrange(1, 29)),
             parent=applicant, top=False)
    pdf.objects[applicant - 1] = b"<< /T (applicant) /Kids [%d 0 R %d 0 R] >>" % (a, b)
    pdf.objects[page - 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                             b"/Resources << /Font << /F1 %d 0 R >> >> /Annots [%s] >>" %
                             (contents, font, b" ".join(b"%d 0 R" % w for w in widgets)))
    pdf.objects[catalog - 1] = (b"<< /Type /Catalog /Pages %d 0 R /AcroForm << /Fields [%s] /DA (/F1 10 Tf 0 g) "
                                b"/DR << /Font << /F1 %d 0 R >> >> >> >>" %
                                (pages, b" ".join(b"%d 0 R" % f for f in fields), font))
    return pdf.bytes(catalog)


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(7)
    for i in range(count):
        with open(os.path.join(folder, "form%04d.pdf" % (i + 1)), "wb") as f:
            f.write(form(rng))


if __name__ == "__main__":
    main()
