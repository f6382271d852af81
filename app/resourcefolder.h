#pragma once

#include <QString>

// The folder that holds the program's resources: beside the executable (the build tree), or the
// installed share/tabvance folder.
QString resourceFolder();
