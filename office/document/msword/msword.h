#pragma once

// Word's binary format: what the head of a WordDocument stream says about the file, and the
// reader of Word 97-2003 documents (nFib 0x00C1 and later).

#include "office/document/internal.h"

namespace tabvance::office::detail {

enum class WordBinaryKind {
    Word97,     // Word 97 to 2003 (and later Words saving .doc): read here
    Older,      // Word 6 / Word 95 (or a FIB too short to tell): the converter's
    Encrypted,  // password-protected (RC4 or CryptoAPI): refused
    Obfuscated, // XOR-obfuscated with a password: refused
};

// What the FIB at the head of a WordDocument stream says; nullopt when it is not a FIB.
std::optional<WordBinaryKind> wordBinaryKind(std::string_view wordDocumentStream);

// Reads a Word 97-2003 document from its compound file. Throws tabvance::Error naming the file
// and the cause for anything it cannot read (an encrypted file among them).
Document readWordBinary(const CompoundFile& file, const std::string& name, bool tables);

} // namespace tabvance::office::detail
