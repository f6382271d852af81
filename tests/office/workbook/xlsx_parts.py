"""Prints each part of an .xlsx file but docProps/core.xml (which carries the time of the save),
in archive order, with the SHA-256 of its bytes:

name<TAB>hex digest
"""
import hashlib
import sys
import zipfile


def main(path):
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            if info.filename != "docProps/core.xml":
                print("%s\t%s" % (info.filename, hashlib.sha256(z.read(info)).hexdigest()))


if __name__ == "__main__":
    main(sys.argv[1])
