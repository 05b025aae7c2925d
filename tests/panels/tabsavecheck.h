// Saving a tab's document for the outside judges.
#pragma once

#include <QString>

#include "tabs/qtabpage.h"
#include "tests/document/controllerfixtures.h"

// Saves the tab's document to `out` and has qpdf check the file: `out`, or empty when the save
// or the check failed.
inline QString SaveTabChecked(QTabPage* tab, const QString& out) {
    if (!tab->Save(out, nullptr, false))
        return QString();
    int code = -1;
    RunTool("qpdf", {"--check", out}, &code);
    return code == 0 ? out : QString();
}
