#!/usr/bin/python3
"""Copies a document set and breaks a deterministic 5 % of it, for the fault benchmark.

  break_documents.py SOURCE TARGET

Every 20th document in sorted path order (the 7th, 27th, 47th, ...) is broken, in turn in
one of four ways that word processors, crashed copies and mail gateways produce:
  truncated   the first half of the file (its ZIP central directory gone)
  encrypted   an OLE2 compound file holding EncryptionInfo and EncryptedPackage, as Word
              saves a password-protected document
  not-a-zip   NUL bytes where a package should be, as a crash leaves a file whose data
              never reached the disk
  xml-error   a well-formed package whose word/document.xml lost its closing tags
The other documents are hard links to the source (never written to). TARGET/../NAME.broken.tsv
lists each broken document (its path under TARGET) and its kind. A TARGET already holding
as many files as SOURCE is left alone.
"""

import io
import os
import struct
import sys
import zipfile

KINDS = ("truncated", "encrypted", "not-a-zip", "xml-error")

FREE, END, FATSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF


def compound_file(streams):
    """A version 3 compound file of the given (name, bytes) streams, each at least 4,096
    bytes long so that none lives in the mini stream; the first stream is the root's child
    and each next one the right sibling of the one before (names in ascending order)."""
    sectors = []  # the stream sectors, after the FAT (0) and the directory (1)
    fat = [FATSECT, END]
    starts = []
    for _, data in streams:
        assert len(data) >= 4096
        count = (len(data) + 511) // 512
        start = 2 + len(sectors)
        starts.append(start)
        for k in range(count):
            sectors.append(data[k * 512:(k + 1) * 512].ljust(512, b"\0"))
            fat.append(start + k + 1 if k + 1 < count else END)
    assert len(fat) <= 128
    fat += [FREE] * (128 - len(fat))

    def entry(name, kind, child, right, start, size):
        encoded = (name + "\0").encode("utf-16-le") if name else b""
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1)
                + struct.pack("<III", NOSTREAM, right, child) + b"\0" * 16 + b"\0" * 4 + b"\0" * 16
                + struct.pack("<IQ", start, size))

    directory = entry("Root Entry", 5, 1, NOSTREAM, END, 0)
    for i, (name, data) in enumerate(streams):
        right = i + 2 if i + 1 < len(streams) else NOSTREAM
        directory += entry(name, 2, NOSTREAM, right, starts[i], len(data))
    directory = directory.ljust(512, b"\0")
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
              + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
              + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, END, 0, END, 0)
              + struct.pack("<I", 0) + struct.pack("<I", FREE) * 108)
    assert len(header) == 512
    return header + struct.pack("<128I", *fat) + directory + b"".join(sectors)


def broken(kind, original, seed):
    if kind == "truncated":
        return original[: len(original) // 2]
    if kind == "encrypted":
        info = struct.pack("<HHI", 4, 4, 0x40) + bytes((seed + k) % 251 for k in range(4088))
        package = struct.pack("<Q", len(original)) + bytes((seed * 7 + k) % 253 for k in range(8184))
        return compound_file([("EncryptionInfo", info), ("EncryptedPackage", package)])
    if kind == "not-a-zip":
        return b"\0" * len(original)
    # xml-error: the main part loses its last closing tags.
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(original)) as zin, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item)
            if item.filename == "word/document.xml":
                data = data.replace(b"</w:body>", b"").replace(b"</w:document>", b"")
            zout.writestr(item, data)
    return out.getvalue()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, target = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    files = sorted(os.path.relpath(os.path.join(d, f), source)
                   for d, _, names in os.walk(source) for f in names)
    listing = target.rstrip("/") + ".broken.tsv"
    present = sum(len(names) for _, _, names in os.walk(target)) if os.path.isdir(target) else 0
    if present == len(files) and os.path.exists(listing):
        return
    lines = []
    for i, rel in enumerate(files):
        to = os.path.join(target, rel)
        os.makedirs(os.path.dirname(to), exist_ok=True)
        if os.path.lexists(to):
            os.remove(to)
        if i % 20 != 7:
            os.link(os.path.join(source, rel), to)
            continue
        kind = KINDS[(i // 20) % len(KINDS)]
        with open(os.path.join(source, rel), "rb") as f:
            data = broken(kind, f.read(), i)
        with open(to, "wb") as f:
            f.write(data)
        lines.append("%s\t%s\n" % (rel, kind))
    with open(listing, "w", encoding="utf-8") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
