#pragma once

#include <QRandomGenerator>
#include <QString>

#include <functional>
#include <optional>

namespace tabvance {

class ExcelApplication;
namespace office {
class Workbook;
class Worksheet;
} // namespace office

// The part of a path after its last "/"; the whole path when it holds none.
QString FileNameOf(const QString& path);
// The characters of text that a sheet name built from a file name keeps, in order: the letters
// and decimal digits of every script, the combining marks that belong to a kept letter (names
// saved in decomposed form write "ü" as "u" and a mark), and the space. None of them is a
// character a sheet name may not hold, and in ASCII they are exactly the letters, digits and space.
QString KeepSheetChars(const QString& text);
// The name without any "[" or "]", cut to its first limit characters (UTF-16 units, as a sheet
// name's length is counted), never between the two halves of a character outside the BMP.
QString ClipSheetName(const QString& name, int limit);
// True when a sheet of the application's active workbook bears exactly that name (case counts).
bool SheetExists(ExcelApplication& excel, const QString& name);

// A number uniform in [0, 1). RandomUpTo draws through one of these.
using RandomSource = std::function<double()>;
// An integer from 1 to n + 1: the draw times n, rounded half to even, plus one.
int RandomUpTo(int n, const RandomSource& random);

// The numbers put in front of a sheet name to keep it apart from the workbook's other sheets:
// RandomUpTo(8000) from one generator that a run seeds once. (Reseeding from the clock's
// seconds on every draw gave every document of the same second the same number.)
class SheetPrefixDraws {
public:
    // Without a seed, the generator is seeded from the system's random source.
    explicit SheetPrefixDraws(std::optional<quint32> seed = std::nullopt);
    int next();

private:
    QRandomGenerator m_generator;
};

// How a name the workbook refuses (one in use, above all) gets the number in front of it.
enum class SheetNumbers {
    Drawn,    // drawn at random from 1 to 8001, then counted (the window's way)
    Smallest, // the smallest number that frees the name: the same names from the same inputs
};

// Prefixes drawn for one name before the naming counts 1, 2, 3, … instead, so that it ends
// however full the workbook is.
inline constexpr int kSheetPrefixDraws = 50;

// The name a per-file layout gives a sheet: ClipSheetName of prefix + candidate with the limit
// (25 for a table's sheet, 30 for a document's), then the suffix ("_" and the table's number,
// or nothing). A suffix so long that the name would pass the 31 characters a sheet name may
// have shortens the limit instead.
QString ComposeSheetName(const QString& candidate, const QString& prefix, int limit, const QString& suffix);

// True when the workbook takes name for that sheet: not in use by another sheet regardless of
// case, not reserved, not empty, within the length and character rules.
bool SheetNameAccepted(const office::Workbook& book, const office::Worksheet& sheet, const QString& name);

// A name for sheet that the workbook takes, made with ComposeSheetName: with prefixes drawn
// from draws, at most kSheetPrefixDraws of them, then with 1, 2, 3, … until one is taken.
// prefix receives the prefix of the name returned. Throws tabvance::Error only when not even
// counting finds a name (a candidate the rules refuse whatever stands in front of it).
QString FreeSheetName(const office::Workbook& book, const office::Worksheet& sheet, const QString& candidate,
                      int limit, const QString& suffix, SheetPrefixDraws& draws, QString& prefix);
// The same without draws: the name with the smallest number, from 1, that the workbook takes.
QString FreeSheetName(const office::Workbook& book, const office::Worksheet& sheet, const QString& candidate,
                      int limit, const QString& suffix, QString& prefix);

} // namespace tabvance
