#pragma once

// The reader of PDF forms: the values of an AcroForm's fields, as the form layout lists them.

#include "office/document/internal.h"

#include <string>
#include <string_view>

namespace tabvance::office::detail {

// Whether the bytes are a PDF file: "%PDF-" and a version within the first kilobyte.
bool isPdf(std::string_view bytes);

// The form fields of a PDF form in the order of its field tree, with an empty main story and no
// tables. A PDF without a form gives no fields. Throws tabvance::Error naming the file for a file
// that needs a password, an XFA form without AcroForm fields and a file too damaged to read; a
// file read after qpdf repaired it says so in Document::readInPart.
Document readPdfForm(std::string_view bytes, const std::string& name);

} // namespace tabvance::office::detail
