"""Prints how each worksheet part of an .xlsx file holds its text, in part order:

sheetN.xml<TAB>inline    (text in the cells themselves, as a streamed sheet writes it)
sheetN.xml<TAB>shared    (text in the shared-strings part)
sheetN.xml<TAB>none
"""
import re
import sys
import zipfile


def main(path):
    with zipfile.ZipFile(path) as z:
        names = [n for n in z.namelist() if re.fullmatch(r"xl/worksheets/sheet\d+\.xml", n)]
        for name in sorted(names, key=lambda n: int(re.search(r"\d+", n.rsplit("/", 1)[1]).group())):
            xml = z.read(name).decode("utf-8")
            kind = "inline" if 't="inlineStr"' in xml else "shared" if 't="s"' in xml else "none"
            print("%s\t%s" % (name.rsplit("/", 1)[1], kind))


if __name__ == "__main__":
    main(sys.argv[1])
