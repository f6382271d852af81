#!/usr/bin/python3
"""Writes the fuzzers' seed corpora (fuzz/corpus/NAME) from the shared corpus of real documents
and from small inputs made here, each aimed at one path of a reader.

    /usr/bin/python3 fuzz/make-seeds.py /work/shared/corpus

Needs lxml (a dependency of python3-docx). Each seed starts with the mode byte its target reads
(see the comment at the top of fuzz/fuzz_NAME.cpp). Real parts are slimmed: revision ids,
bookmarks, fonts and languages go, and a long body keeps its first blocks, so that a seed stays a
few KB and the fuzzer spends its time on structure, not on bulk.
"""

import io
import os
import shutil
import sys
import zipfile

from lxml import etree

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
STYLE = "urn:oasis:names:tc:opendocument:xmlns:style:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"

# Real files, chosen for what they hold (MANIFEST.tsv's notes) and for being small.
DOCX_FILES = [
    "tika/testAltChunkHTML.docx", "mammoth/utf8-bom.docx", "poi/55733.docx", "mammoth/empty.docx",
    "docx4j/paragraph-single.docx", "pandoc/trim_last_inline.docx", "poi/bug66312.docx",
    "poi/Bug66988.docx", "pandoc/table_variable_width.docx", "openxml-sdk/table-One table cell .docx",
    "pandoc/golden-tables.docx", "openxml-sdk/complex table.docx", "mammoth/strict-format.docx",
    "pandoc/table_one_row.docx", "poi/TestTableColumns.docx", "pandoc/alternate_document_path.docx",
    "docx2python/merged_cells.docx", "pandoc/table_gridbefore.docx", "openxml-sdk/sdtRow.docx",
    "pandoc/track_changes_deletion.docx", "docx2python/symbols.docx", "docx2python/strict.docx",
    # damaged and hostile ones
    "tika/testWORD_truncated.docx", "poi/stress025.docx", "poi/ExternalEntityInText.docx",
    "poi/OPCCompliance_DerivedPartNameFAIL.docx",
]
ODT_FILES = [
    "pandoc/sourceText.odt", "tika/testODT_svgTitleInStyledSpan.odt", "tika/testFooter.odt",
    "pandoc/tableWithContents.odt", "tika/LibreOfficeWriter_odt_1.3.odt",
    "pandoc/simpleTableWithMultipleHeaderRows.odt", "pandoc/tableWithSpans.odt", "pandoc/simpleTable.odt",
    "tika/testODTnotaZipFile.odt", "tika/testODTEncrypted.odt",
]
DOC_FILES = [
    "poi/table-merges.doc", "poi/innertable.doc", "poi/simple-table.doc", "poi/footnote.doc",
    "tika/testWORD_various.doc", "poi/Bug46817.doc", "poi/47304.doc", "poi/Bug45473.doc",
    "poi/test-fields.doc", "poi/Bug51686.doc", "poi/Word6.doc", "poi/empty.doc",
    "poi/password_password_cryptoapi.doc",
]
MAX_RAW = 16 * 1024      # a real file larger than this is not taken whole
PART_BUDGET = 6 * 1024   # bytes of body a slimmed part keeps


def write(target, name, data):
    folder = os.path.join(OUT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def seed_name(path):
    return os.path.basename(path).replace(" ", "_")


def xml_bytes(tree):
    return etree.tostring(tree, xml_declaration=True, encoding="UTF-8", standalone=True)


def slim_wordml(data, budget=PART_BUDGET):
    """A WordprocessingML part without revision ids, bookmarks, proofing marks, fonts and
    languages; a body longer than the budget keeps its first blocks (and its last, the
    section properties, goes)."""
    root = etree.fromstring(data)
    for el in root.iter():
        for attr in list(el.attrib):
            local = etree.QName(attr).localname
            if "rsid" in local or local in ("paraId", "textId"):
                del el.attrib[attr]
    drop = {"proofErr", "bookmarkStart", "bookmarkEnd", "lang", "rFonts", "noProof", "lastRenderedPageBreak",
            "sectPr", "latentStyles", "kern", "sz", "szCs", "spacing", "ind"}
    for el in list(root.iter()):
        if isinstance(el.tag, str) and etree.QName(el).localname in drop and el.getparent() is not None:
            el.getparent().remove(el)
    body = next((c for c in root if etree.QName(c).localname == "body"), None)
    if body is not None:
        kept = 0
        for child in list(body):
            if etree.QName(child).localname == "tbl":
                rows = [r for r in child if etree.QName(r).localname == "tr"]
                while len(rows) > 2 and len(etree.tostring(child)) > budget:
                    child.remove(rows.pop())
            size = len(etree.tostring(child))
            if kept + size > budget and kept > 0:
                body.remove(child)
            else:
                kept += size
    return xml_bytes(root)


def slim_styles(data, budget=PART_BUDGET):
    """A styles part with its defaults and as many styles as the budget holds, table styles first."""
    root = etree.fromstring(slim_wordml(data))
    styles = [s for s in root if etree.QName(s).localname == "style"]
    styles.sort(key=lambda s: not any(v == "table" for k, v in s.attrib.items() if etree.QName(k).localname == "type"))
    kept = 0
    for s in styles:
        size = len(etree.tostring(s))
        if kept + size > budget:
            root.remove(s)
        else:
            kept += size
    return xml_bytes(root)


def parts_text(parts):
    """The "==> NAME <==" form of support.h."""
    out = b""
    for name, data in parts:
        out += b"==> " + name.encode() + b" <==\n" + data + b"\n"
    return out


def docx_seeds(corpus):
    for rel in DOCX_FILES:
        path = os.path.join(corpus, rel)
        data = open(path, "rb").read()
        if len(data) <= MAX_RAW:
            write("docx", "whole-" + seed_name(rel), b"\x00" + data)
        try:
            z = zipfile.ZipFile(io.BytesIO(data))
            names = z.namelist()
        except zipfile.BadZipFile:
            continue
        main = next((n for n in names if n.lower().endswith("document.xml") and "_rels" not in n), None)
        if main is None:
            continue
        try:
            doc = slim_wordml(z.read(main))
        except (etree.XMLSyntaxError, KeyError, zipfile.BadZipFile, RuntimeError):
            continue  # the damaged ones go in whole only
        parts = []
        for n in names:
            low = n.lower()
            if n == main:
                parts.append((n, doc))
            elif low.endswith(".rels") and (low == "_rels/.rels" or main.split("/")[-1] in n):
                parts.append((n, z.read(n)))
            elif low == "[content_types].xml":
                parts.append((n, z.read(n)))
            elif low.endswith("styles.xml") and "effects" not in low:
                parts.append((n, slim_styles(z.read(n))))
        write("docx", "parts-" + seed_name(rel), b"\x01" + parts_text(parts))
        write("docx", "main-" + seed_name(rel) + ".xml", b"\x02" + doc)
        styles = next((n for n in names if n.lower().endswith("/styles.xml")), None)
        if styles:
            write("docx", "styles-" + seed_name(rel) + ".xml", b"\x03" + slim_styles(z.read(styles)))

    body = '<w:document xmlns:w="%s" xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math" ' \
           'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><w:body>%s</w:body></w:document>'
    made = {
        # fields: code left out, result kept, nested and unbalanced
        "fields": '<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>'
                  '<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t></w:r>'
                  '<w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>'
                  '<w:fldSimple w:instr="DATE"><w:r><w:t>today</w:t></w:r></w:fldSimple></w:p>',
        # tracked changes: deleted paragraph mark joins paragraphs, deleted row and cell
        "revisions": '<w:p><w:pPr><w:rPr><w:del w:id="1"/></w:rPr></w:pPr><w:r><w:t>a</w:t></w:r></w:p>'
                     '<w:p><w:ins w:id="2"><w:r><w:t>b</w:t></w:r></w:ins><w:del w:id="3"><w:r><w:delText>c</w:delText></w:r></w:del></w:p>'
                     '<w:tbl><w:tr><w:trPr><w:del w:id="4"/></w:trPr><w:tc><w:p/></w:tc></w:tr>'
                     '<w:tr><w:tc><w:tcPr><w:cellDel w:id="5"/></w:tcPr><w:p/></w:tc><w:tc><w:p><w:r><w:t>d</w:t></w:r></w:p></w:tc></w:tr></w:tbl>',
        # merges: gridSpan, vMerge, legacy hMerge, gridBefore/After, short rows
        "merges": '<w:tbl><w:tblGrid><w:gridCol w:w="100"/><w:gridCol w:w="100"/><w:gridCol w:w="100"/></w:tblGrid>'
                  '<w:tr><w:trPr><w:gridBefore w:val="1"/></w:trPr><w:tc><w:tcPr><w:gridSpan w:val="2"/><w:vMerge w:val="restart"/></w:tcPr><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc></w:tr>'
                  '<w:tr><w:trPr><w:gridBefore w:val="1"/></w:trPr><w:tc><w:tcPr><w:gridSpan w:val="2"/><w:vMerge/></w:tcPr><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr>'
                  '<w:tr><w:tc><w:tcPr><w:hMerge w:val="restart"/></w:tcPr><w:p/></w:tc><w:tc><w:tcPr><w:hMerge/></w:tcPr><w:p/></w:tc>'
                  '<w:trPr><w:gridAfter w:val="1"/></w:trPr></w:tr></w:tbl>',
        # nested table, content controls around rows and cells, custom XML
        "wrappers": '<w:sdt><w:sdtContent><w:tbl><w:customXml><w:tr><w:sdt><w:sdtContent><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p>'
                    '<w:tbl><w:tr><w:tc><w:p><w:r><w:t>in</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:tc></w:sdtContent></w:sdt></w:tr>'
                    '</w:customXml></w:tbl></w:sdtContent></w:sdt>',
        # breaks, tabs, symbols, hyphens, ruby, math, alternate content
        "inline": '<w:p><w:r><w:t>a</w:t><w:tab/><w:br/><w:br w:type="page"/><w:br w:type="column"/><w:cr/>'
                  '<w:sym w:font="Symbol" w:char="F0B7"/><w:noBreakHyphen/><w:ptab/></w:r>'
                  '<w:ruby><w:rt><w:r><w:t>top</w:t></w:r></w:rt><w:rubyBase><w:r><w:t>base</w:t></w:r></w:rubyBase></w:ruby>'
                  '<m:oMathPara><m:oMath><m:f><m:num><m:r><m:t>1</m:t></m:r></m:num><m:den><m:r><m:t>2</m:t></m:r></m:den></m:f></m:oMath></m:oMathPara>'
                  '<mc:AlternateContent><mc:Choice Requires="w14"><w:r><w:t>new</w:t></w:r></mc:Choice>'
                  '<mc:Fallback><w:r><w:t>old</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>',
        # formatting a paste carries
        "formats": '<w:tbl><w:tblPr><w:tblBorders><w:top w:val="single" w:sz="24" w:color="FF0000"/><w:insideV w:val="dotted"/>'
                   '</w:tblBorders><w:shd w:fill="00FF00"/></w:tblPr><w:tr><w:tc><w:tcPr><w:shd w:fill="auto"/><w:vAlign w:val="center"/>'
                   '<w:tcBorders><w:start w:val="double"/></w:tcBorders></w:tcPr><w:p><w:pPr><w:jc w:val="right"/></w:pPr>'
                   '<w:r><w:rPr><w:b w:val="0"/><w:i/><w:u w:val="double"/><w:color w:val="auto"/></w:rPr><w:t>f</w:t></w:r></w:p></w:tc></w:tr></w:tbl>',
    }
    for name, xml in made.items():
        write("docx", "made-main-" + name + ".xml", b"\x02" + (body % (W, xml)).encode())
    write("docx", "made-main-strict.xml",
          b'\x02<w:document xmlns:w="http://purl.oclc.org/ooxml/wordprocessingml/main"><w:body>'
          b'<w:p><w:r><w:t>strict</w:t></w:r></w:p></w:body></w:document>')
    write("docx", "made-main-utf16.xml", b"\x02" + (body % (W, "<w:p><w:r><w:t>\u00e9\u65e5</w:t></w:r></w:p>"))
          .encode("utf-16"))
    # a package found through its content types only, and one whose main part is elsewhere
    ct = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/a/b.xml" '
          'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    write("docx", "made-parts-content-types-only", b"\x01" + parts_text([
        ("[Content_Types].xml", ct.encode()), ("a/b.xml", (body % (W, "<w:p><w:r><w:t>x</w:t></w:r></w:p>")).encode())]))
    write("docx", "made-styles-minimal.xml",
          b'\x03<w:styles xmlns:w="' + W.encode() + b'"><w:style w:styleId="T"><w:basedOn w:val="T"/></w:style></w:styles>')


def slim_odf(data, budget=PART_BUDGET):
    """An ODF part without font declarations, scripts, master pages and page layouts; a long body
    keeps its first blocks."""
    root = etree.fromstring(data)
    for tag in ("font-face-decls", "scripts", "master-styles", "settings", "meta"):
        for el in root.findall("{%s}%s" % (OFFICE, tag)):
            root.remove(el)
    for el in list(root.iter("{%s}page-layout" % STYLE, "{%s}outline-style" % TEXT,
                             "{%s}list-style" % TEXT, "{%s}notes-configuration" % TEXT)):
        el.getparent().remove(el)
    body = root.find("{%s}body/{%s}text" % (OFFICE, OFFICE))
    if body is not None:
        kept = 0
        for child in list(body):
            size = len(etree.tostring(child))
            if kept + size > budget and kept > 0:
                body.remove(child)
            else:
                kept += size
    for container in root.findall("{%s}styles" % OFFICE) + root.findall("{%s}automatic-styles" % OFFICE):
        kept = 0
        for child in list(container):
            size = len(etree.tostring(child))
            if kept + size > budget:
                container.remove(child)
            else:
                kept += size
    return xml_bytes(root)


def flat(content, styles):
    """A flat document (.fodt) from a package's content and styles."""
    c = etree.fromstring(content)
    doc = etree.Element("{%s}document" % OFFICE, nsmap=c.nsmap)
    doc.set("{%s}version" % OFFICE, "1.3")
    doc.set("{%s}mimetype" % OFFICE, "application/vnd.oasis.opendocument.text")
    if styles is not None:
        s = etree.fromstring(styles)
        for el in s.findall("{%s}styles" % OFFICE):
            doc.append(el)
    for el in list(c):
        doc.append(el)
    return xml_bytes(doc)


def odt_seeds(corpus):
    for rel in ODT_FILES:
        data = open(os.path.join(corpus, rel), "rb").read()
        if len(data) <= MAX_RAW:
            write("odt", "whole-" + seed_name(rel), b"\x00" + data)
        try:
            z = zipfile.ZipFile(io.BytesIO(data))
            content = slim_odf(z.read("content.xml"))
            styles = slim_odf(z.read("styles.xml")) if "styles.xml" in z.namelist() else None
        except (zipfile.BadZipFile, KeyError, etree.XMLSyntaxError):
            continue
        parts = [("mimetype", z.read("mimetype"))] if "mimetype" in z.namelist() else []
        if "META-INF/manifest.xml" in z.namelist():
            parts.append(("META-INF/manifest.xml", z.read("META-INF/manifest.xml")))
        parts.append(("content.xml", content))
        if styles is not None:
            parts.append(("styles.xml", styles))
        write("odt", "parts-" + seed_name(rel), b"\x01" + parts_text(parts))
        write("odt", "content-" + seed_name(rel) + ".xml", b"\x02" + content)
        if styles is not None:
            write("odt", "styles-" + seed_name(rel) + ".xml", b"\x03" + styles)
        write("fodt", seed_name(rel)[:-4] + ".fodt", flat(content, styles))

    ns = ('xmlns:office="%s" xmlns:text="%s" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:style="%s" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"') % (OFFICE, TEXT, STYLE)
    content = '<office:document-content %s><office:body><office:text>%s</office:text></office:body></office:document-content>'
    made = {
        # repeat counts that multiply, spans past the edge, covered cells with text
        "repeats": '<table:table><table:table-column table:number-columns-repeated="1024"/>'
                   '<table:table-row table:number-rows-repeated="3"><table:table-cell table:number-columns-repeated="4" '
                   'table:number-rows-spanned="9" table:number-columns-spanned="3"><text:p>r</text:p></table:table-cell>'
                   '<table:covered-table-cell><text:p>hidden</text:p></table:covered-table-cell></table:table-row></table:table>',
        # spaces, tabs, line breaks, notes, annotations, frames, soft page breaks
        "inline": '<text:p>  lead<text:s text:c="5"/>x<text:tab/>y<text:line-break/>z'
                  '<text:note><text:note-body><text:p>note</text:p></text:note-body></text:note>'
                  '<office:annotation><text:p>c</text:p></office:annotation><draw:frame xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"/>'
                  '<text:soft-page-break/><text:span text:style-name="S">s<text:span>t</text:span></text:span></text:p>',
        # lists, sections, indexes, headers of tables, row groups
        "blocks": '<text:list><text:list-header><text:p>h</text:p></text:list-header><text:list-item><text:list>'
                  '<text:list-item><text:p>deep</text:p></text:list-item></text:list></text:list-item></text:list>'
                  '<text:section><text:h>sec</text:h></text:section><text:table-of-content><text:index-body>'
                  '<text:index-title><text:p>toc</text:p></text:index-title></text:index-body></text:table-of-content>'
                  '<table:table><table:table-header-rows><table:table-row><table:table-cell><text:p>head</text:p>'
                  '</table:table-cell></table:table-row></table:table-header-rows><table:table-row-group><table:table-rows>'
                  '<table:table-row><table:table-cell/></table:table-row></table:table-rows></table:table-row-group></table:table>',
    }
    for name, xml in made.items():
        write("odt", "made-content-" + name + ".xml", b"\x02" + (content % (ns, xml)).encode())
        write("fodt", "made-" + name + ".fodt",
              ('<?xml version="1.0"?><office:document %s><office:body><office:text>%s</office:text></office:body>'
               '</office:document>' % (ns, xml)).encode())
    write("odt", "made-parts-spreadsheet", b"\x01" + parts_text([
        ("mimetype", b"application/vnd.oasis.opendocument.spreadsheet"),
        ("content.xml", (content % (ns, "")).encode())]))
    write("odt", "made-parts-encrypted", b"\x01" + parts_text([
        ("mimetype", b"application/vnd.oasis.opendocument.text"),
        ("META-INF/manifest.xml", b'<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
                                  b'<manifest:file-entry manifest:full-path="content.xml"><manifest:encryption-data/>'
                                  b'</manifest:file-entry></manifest:manifest>'),
        ("content.xml", b"garbage")]))
    fodt = os.path.join(corpus, "tika/testODTMacro.fodt")
    if os.path.exists(fodt):
        write("fodt", "testODTMacro.fodt", slim_odf(open(fodt, "rb").read()))


RTF_FILES = [
    "pandoc/table_simple.rtf", "pandoc/table_nested.rtf", "pandoc/table_nested_malformed_itap.rtf",
    "pandoc/unicode.rtf", "tika/testRTFTableCellSeparation.rtf", "tika/testRTFWordPadCzechCharacters.rtf",
    "tika/testRTF-ms932.rtf", "tika/testRTFHyperlinkAndStyles.rtf", "tika/testRTFJapanese.rtf",
    "tika/testRTFListLibreOffice.rtf", "tika/testRTFVarious.rtf",
]


def rtf_seeds(corpus):
    """Real files and files LibreOffice wrote (a long one cut to its first MAX_RAW bytes: the
    reader reads what a cut file holds), and small made documents for each structure."""
    for rel in RTF_FILES:
        path = os.path.join(corpus, rel)
        if os.path.exists(path):
            write("rtf", "whole-" + seed_name(rel), b"\x00" + open(path, "rb").read()[:MAX_RAW])
    # Documents LibreOffice wrote from generated .docx files (the tests' fixtures).
    fixtures = os.path.join(HERE, "..", "tests", "office", "document", "data", "rtf")
    for name in sorted(os.listdir(fixtures)):
        if name.endswith(".rtf"):
            write("rtf", "generated-" + name, b"\x00" + open(os.path.join(fixtures, name), "rb").read()[:MAX_RAW])
    row = lambda cells, defs: "\\trowd" + defs + "".join("\\pard\\intbl " + c + "\\cell " for c in cells) + "\\row\n"
    made = {
        "merges": row(["a", "", "b"], "\\clmgf\\clvmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000")
                  + row(["", "", "c"], "\\clvmrg\\cellx1000\\cellx2000\\cellx3001"),
        "nested": "\\trowd\\cellx3000\\pard\\intbl x\\par\\pard\\intbl\\itap2 in\\nestcell{\\*\\nesttableprops"
                  "\\trowd\\cellx1000\\nestrow}{\\nonesttables\\par}\\pard\\intbl y\\cell\\row\\pard end\\par",
        "looks": "\\trowd\\clcbpat1\\clvertalc\\clbrdrt\\brdrs\\brdrw30\\brdrcf2\\cellx2000"
                 "\\pard\\intbl\\qc{\\b\\i\\ul\\cf1 bold}\\cell\\row",
        "codepages": "\\f1 \\'cf\\'f0\\'e8 \\f2 \\'93\\'fa\\'96\\{ \\f3 \\'d6\\'d0 \\uc1\\u1055?\\uc2\\u26085\\'93\\'fa"
                     "\\u-10179?\\u-8704?\\par",
        "fields": "{\\field{\\*\\fldinst HYPERLINK {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}}{\\fldrslt link}}"
                  "a{\\deleted gone}{\\revised in}{\\v hidden}\\par",
        "skipped": "{\\header h\\par}{\\footnote n}{\\*\\bkmkstart b}{\\pict\\bin4 }}}}}{\\listtext 1.}"
                   "{\\upr{a}{\\*\\ud{u}}}\\emdash\\~\\_\\-\\par",
        # Fields nested past those the reader keeps a record of, and field words never ended.
        "deep-fields": "{\\field{\\*\\fldinst PAGE}{\\fldrslt " * 1100 + "deep" + "}}" * 1100
                       + "{" + "\\field" * 2000 + " x}\\par",
        # Groups as deep as Outlook writes them.
        "deep-groups": "{" * 2714 + "deep{\\*\\unknown skipped}" + "}" * 2714 + "\\par",
        # Shapes other writers give: \* inside a field result, zero-width merged cells, a centred
        # row moved by \trleft, text inside a nested table's properties.
        "writers": "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt \\*\\cs13\\ul link}}\\par"
                   + row(["title", "", ""], "\\clmgf\\cellx3000\\clmrg\\cellx3000\\clmrg\\cellx3000")
                   + row(["a", "b", "c"], "\\cellx1000\\cellx2000\\cellx3000")
                   + row(["moved"], "\\trqc\\trleft-108\\cellx2892")
                   + "\\trowd\\cellx5000\\pard\\intbl Outer\\itap2{\\*\\nesttableprops\\trowd\\cellx3000\\itap2 "
                   "Inner\\nestcell\\nestrow}\\itap1\\cell\\row\\pard\\par",
    }
    for name, body in made.items():
        write("rtf", "made-" + name, b"\x01" + body.encode("latin-1"))
    # Whole files cut short, or whose \bin runs past their end: read in part.
    cut = ("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 before\\par"
           + row(["\\'e0", "{\\field{\\*\\fldinst FORMTEXT}{\\fldrslt val"], "\\cellx1000\\cellx2000"))
    write("rtf", "cut-in-field", b"\x00" + cut.encode("latin-1"))
    write("rtf", "cut-bin", b"\x00" + b"{\\rtf1\\ansi a\\par{\\pict\\bin99999 \x00\x01{}\\")
    # Small documents in the shapes other writers give (the tests' fixtures).
    data = os.path.join(HERE, "..", "tests", "office", "document", "data")
    for name in sorted(os.listdir(data)):
        if name.endswith(".rtf"):
            write("rtf", "writers-" + name, b"\x00" + open(os.path.join(data, name), "rb").read()[:MAX_RAW])


def text_seeds():
    sample = "Quarterly report\r\nName\tValue\r\nÅsa Öberg\t1,234.50\nЖурнал учёта\t12%\r日本語のテキスト\n"
    seeds = {
        "ascii.txt": b"first line\r\nsecond\tline\rthird\nlast without end",
        "utf8.txt": sample.encode("utf-8"),
        "utf8-bom.txt": b"\xef\xbb\xbf" + sample.encode("utf-8"),
        "utf8-bom-invalid.txt": b"\xef\xbb\xbfok \xff\xfe bad \xed\xa0\x80 surrogate \xef\xbf\xbe nonchar\n",
        "utf16le-bom.txt": b"\xff\xfe" + sample.encode("utf-16-le"),
        "utf16be-bom.txt": b"\xfe\xff" + sample.encode("utf-16-be"),
        "utf16le-odd-unpaired.txt": b"\xff\xfe" + "ab".encode("utf-16-le") + b"\x00\xd8x\x00\x00",
        "utf32le-bom.txt": b"\xff\xfe\x00\x00" + sample.encode("utf-32-le"),
        "utf32be-bom.txt": b"\x00\x00\xfe\xff" + sample.encode("utf-32-be") + b"\x00\x11\x00\x00",
        "cp1251.txt": "Журнал учёта рабочего времени\r\nСотрудник\tЧасы\r\n".encode("cp1251"),
        "koi8r.txt": "Журнал учёта рабочего времени, отдел кадров\n".encode("koi8-r"),
        "shift-jis.txt": "日本語のテキストファイルです。表とデータ。\r\n".encode("shift_jis"),
        "euc-jp.txt": "日本語のテキストファイルです。表とデータ。\n".encode("euc_jp"),
        "euc-kr.txt": "한국어 텍스트 파일입니다. 표와 데이터.\n".encode("euc_kr"),
        "gb18030.txt": "中文文本文件，表格和数据。\n".encode("gb18030"),
        "big5.txt": "中文文本檔案，表格和資料。\n".encode("big5"),
        "iso8859-7.txt": "Ελληνικό κείμενο με πίνακα\n".encode("iso8859_7"),
        "cp1252.txt": "Caf\u00e9 \u2013 na\u00efve \u20ac5 \u201cquoted\u201d\r\n".encode("cp1252") + b"\x81\x8d\x8f\x90\x9d",
        "latin1-controls.txt": b"a\x00b\x0bc\x0cd\x1ae\x1bf\r\r\n\n\xe9",
        "nul-only.txt": b"\x00\x00\r\n\x00",
        "lone-cr.txt": b"\r",
    }
    for name, data in seeds.items():
        write("text", name, data)


def html_seeds():
    """Small pages: text, tables with spans, nested tables, what is never shown, charsets."""
    seeds = {
        "text.html": b"<!DOCTYPE html><html><body><h1>Title</h1><p>a <b>b</b><br>c</p><ul><li>x</li></ul>"
                     b"<ol start=3 type=a><li>y<li>z</ol><pre>p  q\nr</pre></body></html>",
        "spans.html": b"<html><body><table border=1><caption>c</caption><thead><tr><th rowspan=3>h</th><th>x</th>"
                      b"</tr></thead><tbody><tr><td colspan=2 rowspan=0>w</td><td>1</td></tr><tr><td>2</td></tr>"
                      b"</tbody><tfoot><tr><td>f</td></tr></tfoot></table></body></html>",
        "nested.html": b"<html><body><table><tr><td>o<table><tr><td>i<table><tr><td>j</td></tr></table></td></tr>"
                       b"</table></td><td bgcolor=#FFCC00 align=right>n</td></tr></table></body></html>",
        "hidden.html": b"<html><head><title>t</title><style>p{}</style><script>x='<p>'</script></head><body>"
                       b"<script>y</script><p>&lt;&amp;&eacute;&#8364;&nbsp;</p><!-- c --></body></html>",
        "word-export.doc": "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><meta http-equiv="
                           "Content-Type content=\"text/html; charset=windows-1252\"><meta name=ProgId "
                           "content=Word.Document></head><body lang=DE><p class=MsoNormal>M\u00fcller</p><table>"
                           "<tr><td>1,5</td></tr></table></body></html>".encode("cp1252"),
        "utf16.html": "\ufeff<html><body><p>\u65e5\u672c</p></body></html>".encode("utf-16-le"),
        "huge-spans.html": b"<table><tr><td colspan=99999999 rowspan=99999999>a</td><td>b</td></tr><tr></tr></table>",
    }
    for name, data in seeds.items():
        write("html", name, data)


def doc_seeds(corpus):
    """Whole .doc files, with tables (mode 0) and, for a few, without (mode 1). The .doc files
    that LibreOffice wrote from generated documents (made-*.doc) are committed as they are: they
    need LibreOffice to make, which this script does not. So are made-sprms-*.doc, the table
    sprms (row definitions in the Data stream, cell inserts, deletes, merges, shading) and a file
    cut short, written by fuzz/make-doc-seeds.cpp with tests/support's Word binary builder."""
    for k, rel in enumerate(DOC_FILES):
        path = os.path.join(corpus, rel)
        if os.path.exists(path):
            data = open(path, "rb").read()
            write("doc", "whole-" + seed_name(rel), b"\x00" + data)
            if k % 3 == 0:
                write("doc", "text-" + seed_name(rel), b"\x01" + data)


def textimport_seeds():
    m = "\u00b8"  # the column marker
    # delimiter index (low three bits) and piece size - 4 (high five bits), see fuzz_textimport.cpp
    def seed(name, delimiter, piece, text):
        write("textimport", name, bytes([delimiter | (piece << 3)]) + (text if isinstance(text, bytes) else text.encode()))
    seed("marker-table", 0, 0, m.join(["Name", "Amount", "Share"]) + "\r\n" + m.join(["Åsa", "1,234.50", "12%"]) + "\r\n"
         + m.join(["007", "-0.5", "+3"]) + "\r\n" + m.join(["", "", "1e5"]) + m + "\r\n")
    seed("marker-small-pieces", 1, 1, m.join(["a", "b", "c"]) + "\r\n" + m * 5 + "\n\r" + m.join(["日本", "Жж", "x"]))
    seed("marker-bom", 2, 0, b"\xef\xbb\xbf" + (m.join(["1", "2"]) + "\n").encode())
    seed("marker-controls", 0, 3, "tab\there" + m + "vt\x0bline" + m + "bell\x07" + m + "\x00nul\r\n")
    seed("marker-invalid-utf8", 1, 2, b"\xc2" + m.encode() + b"\xb8\xc2\xc2\xb8\xff\xfe\r\n")
    seed("marker-numbers", 2, 7, "\n".join(m.join(v) for v in [["1,234", "1,23", "12,345.678"], ["-", "+", "%"],
                                                                    ["1234567890123456", "0.1%", "00"], ["-1,000%", "1.", ".5"]]))
    seed("comma", 3, 0, "a,b,,c\r\n\"quoted, not\",2\n")
    seed("tab", 4, 5, "a\tb\t\tc\r\n1\t2\t3\r\n")
    seed("space", 5, 0, "a b  c\n 1 2 \n")
    seed("euro", 6, 2, "a€b€€c\r\n€1€2€\n")
    seed("emoji", 7, 1, "a\U0001F600b\U0001F600\U0001F600c\r\n")
    seed("formula-like", 0, 4, m.join(["=SUM(A1)", "+1", "-x", "@y"]) + "\r\n")


def pdf_bytes(objects, catalog_extra=b""):
    """A PDF of these object bodies (object n is objects[n - 1]; object 1 the catalog, whose
    dictionary gets catalog_extra) with a correct cross-reference table."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        if n == 1:
            body = body[:-2] + catalog_extra + b" >>"
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (n, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def pdf_seeds():
    """Small AcroForms, one per path of the PDF form reader, written here (fuzz_pdf reads the
    whole input as a file)."""
    ap = b"/AP << /N << /Yes 9 0 R /Off 9 0 R >> >>"
    widget = b"/Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R "
    common = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    ]
    fields = [
        b"<< " + widget + b"/FT /Tx /T (Name) /V <FEFF0041006E006E0061> >>",
        b"<< " + widget + b"/FT /Btn /T (Agree) /V /Yes /AS /Yes " + ap + b" >>",
        b"<< /FT /Btn /Ff 49152 /T (Size) /V /1 /Opt [(Small) (Large)] /Kids [12 0 R] >>",
        b"<< " + widget + b"/FT /Ch /Ff 2097152 /T (Langs) /Opt [(de) [(en) (English)]] /V [(de) (en)] >>",
        b"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 14 >>\nstream\n0 0 10 10 re f\nendstream",
        b"<< " + widget + b"/FT /Tx /T (Amount) /V (1234.5) /AA << /F << /S /JavaScript "
        b"/JS (AFNumber_Format\\(2, 0, 0, 0, \"\", true\\);) >> >> >>",
        b"<< " + widget + b"/FT /Tx /T (Due) /V (31.12.2024) /AA << /F 14 0 R >> >>",
        b"<< /T (applicant) /Kids [13 0 R] >>",
        b"<< " + widget + b"/Parent 8 0 R /AS /1 /AP << /N << /0 9 0 R /1 9 0 R /Off 9 0 R >> >> >>",
        b"<< " + widget + b"/FT /Tx /T (birth) /V (1990-12-31) /Parent 11 0 R >>",
        b"<< /S /JavaScript /JS 15 0 R >>",
        b"<< /Length 30 >>\nstream\nAFDate_FormatEx(\"dd.mm.yyyy\");\nendstream",
    ]
    every = common + fields
    write("pdf", "made-every-kind.pdf",
          pdf_bytes(every, b" /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 9 0 R 10 0 R 11 0 R] >>"))
    write("pdf", "made-no-form.pdf", pdf_bytes(common))
    write("pdf", "made-xfa-only.pdf", pdf_bytes(common + [b"<< /Length 8 >>\nstream\n<xdp:xdp\nendstream"],
                                                 b" /AcroForm << /Fields [] /XFA 4 0 R >>"))
    # A kid that names its parent as its kid, and a field listed twice.
    write("pdf", "made-loop.pdf", pdf_bytes(common + [
        b"<< /T (a) /Kids [5 0 R] >>",
        b"<< " + widget + b"/FT /Tx /T (x) /V (1) /Parent 4 0 R /Kids [4 0 R] >>",
    ], b" /AcroForm << /Fields [4 0 R 4 0 R 5 0 R] >>"))
    whole = pdf_bytes(every, b" /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 9 0 R 10 0 R 11 0 R] >>")
    at = whole.rindex(b"startxref\n") + 10
    write("pdf", "made-wrong-xref.pdf", whole[:at] + b"17\n%%EOF\n")
    write("pdf", "made-truncated.pdf", whole[:whole.rindex(b"xref")])
    try:
        from pypdf import PdfReader, PdfWriter
    except ImportError:
        return
    for name, user in (("made-encrypted-user.pdf", "secret"), ("made-encrypted-owner.pdf", "")):
        writer = PdfWriter()
        writer.clone_reader_document_root(PdfReader(io.BytesIO(whole)))
        writer.encrypt(user, "owner")  # RC4, 128-bit key
        buffer = io.BytesIO()
        writer.write(buffer)
        write("pdf", name, buffer.getvalue())


def main():
    corpus = sys.argv[1] if len(sys.argv) > 1 else "/work/shared/corpus"
    for target in ("docx", "odt", "fodt", "rtf", "text", "textimport", "html", "pdf"):
        shutil.rmtree(os.path.join(OUT, target), ignore_errors=True)
    for old in os.listdir(os.path.join(OUT, "doc")) if os.path.isdir(os.path.join(OUT, "doc")) else []:
        if not old.startswith("made-"):
            os.remove(os.path.join(OUT, "doc", old))
    docx_seeds(corpus)
    doc_seeds(corpus)
    odt_seeds(corpus)
    rtf_seeds(corpus)
    text_seeds()
    html_seeds()
    textimport_seeds()
    pdf_seeds()


if __name__ == "__main__":
    main()
