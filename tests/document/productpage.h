// The page widget the program installs, with the probes the controller tests read: whether the
// engine page holds its parsed content, whether page objects wait for the save, the caret.
#pragma once

#include <QKeyEvent>
#include <QRect>
#include <QStringList>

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

// The page view's widget recording the commands that reach it in place of running them.
class RecordingPageWidget : public ProbedPage {
public:
    explicit RecordingPageWidget(PageWidgetContext& c) : ProbedPage(c) {}
    QStringList calls;
    bool modified = false;
    void FollowPageModel(PageModel::Changes what) override {
        if (what & PageModel::BoxesChanged)
            calls << "Boxes";
        ProbedPage::FollowPageModel(what);
    }
    void SelectShapes(const QList<int>& s, int active) override {
        calls << QString("Select %1 %2").arg(s.size()).arg(active);
    }
    bool IsModified(bool) override {
        calls << "IsModified";
        return modified;
    }
    bool HandleKey(QKeyEvent*, bool press) override {
        calls << (press ? "KeyPress" : "KeyRelease");
        return true;
    }
    void ResetToolState(unsigned int) override { calls << "ResetToolState"; }
    void ApplyCommentFilters(const QStringList& a, const QList<int>& t, const QList<int>& s) override {
        calls << QString("Filters %1 %2 %3").arg(a.size()).arg(t.size()).arg(s.size());
    }
    void SetFontForSelection(void* font) override { calls << (font ? "Font" : "NoFont"); }
    // The page model's undo and redo steps reach the view first.
    void BeforeObjectHistoryStep() override { calls << "HistoryStep"; }
};
