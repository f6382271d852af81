#pragma once

#include <QString>

namespace tabvance {

// What a failure means to whoever shows it.
enum class FailureKind {
    // The document in hand could not be exported whole: the run goes on with the next one.
    Document,
    // Not a failure: the document's content landed, cut to the sheet's limits, and the document
    // counts as exported. It is told the same way so that nobody takes the sheet for the whole.
    Cut,
    // Not a failure either: the document is damaged, and what could be read of it landed; it counts
    // as exported, and is told so that nobody takes what landed for the whole document.
    ReadInPart,
    // Outside any document: the program's own trouble (or the folder walk's), always shown.
    Program,
};

// One failure of an export run or a folder walk: what the error box shows, and what it concerns.
struct Failure {
    // The location text of the trapped routine; empty when the failure belongs to no trapped
    // routine of its own, and the caller tells it under its own.
    QString location;
    QString description; // the cause, naming the file
    // The step that failed; 0 when the failure is not one of a routine's numbered steps.
    int step = 0;
    QString document; // the document it concerns; empty outside any document
    FailureKind kind = FailureKind::Program;
};

// A document of a run begun: the index-th (from 1) of count rows, at path.
struct DocumentStarted {
    int index = 0;
    int count = 0;
    QString path;
};

// How a run ended, in the counts its summary line is made of.
struct RunFinished {
    bool started = false;    // got past the empty-list check and the question
    int documents = 0;       // the documents the run was given
    int documentsBegun = 0;  // those the run went through; a stopped run begins fewer
    int documentsFailed = 0; // of those, the documents whose export had a failure
    int failures = 0;        // every failure told (cuts are not failures)
    int failuresOutsideDocuments = 0;
    // Documents whose content landed cut to the sheet's limits (they count as exported), the
    // cells cut short, and what lay past the sheet's last row or column.
    int documentsCut = 0;
    long long cellsCut = 0;
    long long rowsCut = 0;
    long long columnsCut = 0;
    // Documents that were damaged and read as far as they could be (they count as exported).
    int documentsReadInPart = 0;
    int documentsWithoutFields = 0;      // the form layout: documents exported with an empty row
    int documentsWithoutChosenTable = 0; // read whole, but no table the choice of tables takes
    bool stopped = false;                // stopped by the user before its end

    int exported() const { return documentsBegun - documentsFailed; }
    bool anythingCut() const { return documentsCut > 0 || cellsCut > 0 || rowsCut > 0 || columnsCut > 0; }
    // Every document landed, but not all of every document: cut to the sheet's limits, or read in
    // part.
    bool anythingLeftOut() const { return anythingCut() || documentsReadInPart > 0; }
    // Failures, cuts, documents read in part or a stop: the run did not do all it was asked.
    bool incomplete() const { return failures > 0 || documentsCut > 0 || documentsReadInPart > 0 || stopped; }
};

} // namespace tabvance
