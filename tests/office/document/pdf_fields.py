# Prints the value of every terminal field of a PDF form as pypdf reads it, one "name=value" line
# a field in the order of the field tree: an independent reader of the forms the tests make.
import sys

from pypdf import PdfReader

reader = PdfReader(sys.argv[1])
for name, field in reader.get_fields().items():
    if "/Kids" in field and any("/T" in kid.get_object() for kid in field["/Kids"]):
        continue  # a node of the tree, not a field with a value
    value = field.get("/V")
    if value is None:
        value = ""
    elif isinstance(value, list):
        value = "; ".join(str(v) for v in value)
    else:
        value = str(value)
    print(f"{name}={value.replace(chr(13), chr(10))}")
