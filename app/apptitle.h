#pragma once

#include <QString>

// The product title, the main window's caption.
inline const QString kProductTitle = QStringLiteral("Tabvance");

// The short application title, the caption of every box and prompt that names no title of its
// own: the last blank and everything after it are removed, at least once and again while the
// result is longer than 40 characters. A title without any blank is used whole.
QString shortApplicationTitle(const QString& title);
