"""Prints the creation and modification times that an .xlsx file's docProps/core.xml states,
as written there, one a line:

created<TAB>2023-11-14T22:13:20Z
modified<TAB>2023-11-14T22:13:20Z
"""
import sys
import xml.etree.ElementTree as ET
import zipfile

DCTERMS = "{http://purl.org/dc/terms/}"


def main(path):
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("docProps/core.xml"))
    for name in ("created", "modified"):
        element = root.find(DCTERMS + name)
        print("%s\t%s" % (name, element.text if element is not None else "(none)"))


if __name__ == "__main__":
    main(sys.argv[1])
