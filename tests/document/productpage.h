// The page widget the program installs, with the probes the controller tests read: whether the
// engine page holds its parsed content, whether page objects wait for the save, the caret.
#pragma once

#include <QRect>

#include "engine/page/cpdf_page.h"
#include "pageview/docpage.h"

class ProbedPage : public DocPage {
public:
    explicit ProbedPage(PageWidgetContext& context) : DocPage(context) {}
    bool HasParsedContent() const { return GetEnginePage() && GetEnginePage()->IsParsed(); }
    bool ObjectsChanged() const { return objectsChanged; }
    QRect CaretRect() const { return caretVisible ? caretRect : QRect(); }
};

// Every controller of the test makes its pages as the program's does, as probed pages.
inline void InstallProbedPages() {
    SetDefaultPageWidgetFactory([](PageWidgetContext& context) -> PageWidget* { return new ProbedPage(context); });
}

inline ProbedPage* Probed(PageWidget* page) {
    return dynamic_cast<ProbedPage*>(page);
}
