/*
 * Reads the PDF bytes with qpdf and writes them back to memory with R6 (AES-256) encryption. The
 * owner password is "owner" and every permission flag is set; the function returns the encrypted
 * bytes.
 */
#include "tests/support/pdfencrypt.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace testsupport::pdf {

std::string encrypted(const std::string& bytes, const std::string& userPassword) {
    QPDF in;
    in.processMemoryFile("form.pdf", bytes.data(), bytes.size());
    QPDFWriter w(in);
    w.setOutputMemory();
    w.setR6EncryptionParameters(userPassword.c_str(), "owner", true, true, true, true, true, true,
                                qpdf_r3p_full, true);
    w.write();
    std::shared_ptr<Buffer> out = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
}

} // namespace testsupport::pdf
