// Headers and footers, Bates numbers, watermarks and backgrounds on a document tab: the tab
// runs the installed dialogs and applies or removes what they give through the controller.
#include <QMessageBox>

#include <algorithm>

#include "app/constants.h"
#include "app/util/messagebox.h"
#include "app/util/notavailable.h"
#include "document/qpdfdocument.h"
#include "engine/page/cpdf_pageobject.h"
#include "tabs/decorationdialogrunner.h"
#include "tabs/qtabpage.h"

namespace {
// The function-local static gives every tab in the process the same runner pointer, and returning
// a reference lets the setter assign through it. Nothing here deletes the runner, so whoever
// registers one has to keep it alive while tabs may use it.
DecorationDialogRunner*& DecorationRunner() {
    static DecorationDialogRunner* runner = nullptr;
    return runner;
}

// Page indexes are zero-based: a count of 3 gives 0, 1, 2, and a count of 0 gives an empty list.
QList<int> AllPageIndexes(int count) {
    QList<int> pages;
    pages.reserve(count);
    for (int i = 0; i < count; ++i)
        pages << i;
    return pages;
}
}  // namespace

void QTabPage::SetDecorationDialogRunner(DecorationDialogRunner* runner) {
    DecorationRunner() = runner;
}

DecorationDialogRunner* QTabPage::GetDecorationDialogRunner() {
    return DecorationRunner();
}

void QTabPage::MarkDocumentChanged() {
    documentChanged_ = true;
    emit changePage();
}

bool QTabPage::HasPageDecorations(int kind) {
    return document_ && document_->HasPageDecorations(kind, QList<int>());
}

// The result is false only when the dialog was accepted and nothing was removed. A missing
// document, a missing runner and a cancelled dialog all return true, so true doesn't prove that
// anything was deleted.
bool QTabPage::DeletePageDecorations(int kind) {
    if (!document_)
        return true;
    if (!DecorationRunner()) {
        ShowNotAvailableYet(this, tr("Delete"), LaterPart::Pages);
        return true;
    }
    QList<int> pages;
    if (!DecorationRunner()->AskDeletePages(this, kind, document_->CurrentPage(), document_->PageCount(), pages))
        return true;
    // The size test below compares a count of distinct pages, so duplicates have to go first, and
    // std::unique only drops neighbours, hence the sort. In a 3-page document a choice of {0, 0,
    // 1} would otherwise have size 3 and be taken for the whole document, touching page 2 as well.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    bool removed = false;
    if (pages.size() == document_->PageCount()) {
        // Page -1 addresses the whole document in one call instead of one call per page.
        removed = document_->DeleteDecorations(-1, -1, QString(), nullptr, kind);
    } else {
        // The call stands left of the || so that it runs for each page; with the operands swapped,
        // the first success would short-circuit the remaining deletions.
        for (int page : pages)
            removed = document_->DeleteDecorations(page, -1, QString(), nullptr, kind) || removed;
    }
    if (removed) {
        documentChanged_ = true;
        emit changePage();
    }
    return removed;
}

namespace {
// Runs the watermark or background dialog and applies its options; false when nothing ran.
template <typename Options, typename Ask, typename Create>
bool RunPlacedDecoration(QTabPage* tab, QPDFDocument* document, const QString& command, Ask ask, Create create) {
    if (!document)
        return false;
    if (!DecorationRunner()) {
        ShowNotAvailableYet(tab, command, LaterPart::Pages);
        return false;
    }
    if (!tab->PrepareDocumentPages())
        return false;
    Options options;
    QList<int> pages;
    // The member pointer picks the dialog, so one template serves both decorations. Returning here
    // on a cancelled dialog leaves the document without a new decoration.
    if (!(DecorationRunner()->*ask)(tab, document, options, pages))
        return false;
    // A dialog that accepts without naming pages means all of them.
    if (pages.isEmpty())
        pages = AllPageIndexes(document->PageCount());
    if (!(document->*create)(pages, options, -1, nullptr, nullptr))
        ShowWarningMessageBox(options.fromFile ? QTabPage::tr("Error! Check if the file is valid and exists")
                                               : QTabPage::tr("Error!"),
                              tab);
    return true;
}
}  // namespace

void QTabPage::AddBackground() {
    // The options type appears in no parameter of the template, so it must be spelled out; the two
    // member pointer types are deduced.
    if (RunPlacedDecoration<BackgroundOptions>(this, document_, tr("Add Background"),
                                               &DecorationDialogRunner::AskBackground, &QPDFDocument::CreateBackground)) {
        documentChanged_ = true;
        emit changePage();
    }
}

void QTabPage::AddWatermark() {
    if (RunPlacedDecoration<WatermarkOptions>(this, document_, tr("Add Watermark"),
                                              &DecorationDialogRunner::AskWatermark, &QPDFDocument::CreateWatermark)) {
        documentChanged_ = true;
        emit changePage();
    }
}

// Handles three uses. In batch mode the definition is only handed back through accepted, an entry
// makes the dialog edit an existing definition, and a non-empty pages list overrides the pages
// chosen in the dialog.
bool QTabPage::AddHeaderFooter(bool batch, const QList<int>& pages, const QPair<QString, ManageHeaderData>* entry,
                               headers_and_footers* accepted) {
    if (!document_)
        return false;
    if (!DecorationRunner()) {
        ShowNotAvailableYet(this, tr("Add Header and Footer"), LaterPart::Pages);
        return false;
    }
    if (!PrepareDocumentPages())
        return false;
    headers_and_footers definition;
    QList<int> chosen;
    if (!DecorationRunner()->AskHeaderFooter(this, document_, batch, entry, definition, chosen))
        return false;
    // Copied before the batch return and before anything is applied, so the caller gets the
    // definition in both cases.
    if (accepted)
        *accepted = definition;
    if (batch)
        return true;
    const QList<int> target = pages.isEmpty() ? chosen : pages;
    // The new definition goes on first: when it fails (a font that cannot be loaded) the edited
    // entry stays as it was.
    const bool applied = document_->CreateHeaderFooter(target, definition, 0, -1, nullptr);
    if (!applied) {
        QMessageBox::warning(this, QString::fromLatin1(Pardeel::kProductName),
                             tr("Error loading font: ") + definition.fontFamily);
    } else if (entry && pages.isEmpty()) {
        // The edited entry is removed by its name across the document, and only when the dialog's
        // own page choice was used; with explicit pages the old entry stays beside the new one.
        document_->DeleteDecorations(-1, -1, entry->first, nullptr, CPDF_FormObject::kHeader);
    }
    documentChanged_ = true;
    emit changePage();
    return true;
}

void QTabPage::ManageHeaderAndFooter() {
    if (!document_)
        return;
    if (!DecorationRunner()) {
        ShowNotAvailableYet(this, tr("Manage Header and Footer"), LaterPart::Pages);
        return;
    }
    // The callback captures this shared pointer by value, so the list lives as long as the dialog
    // code keeps the callback, even past the end of this method.
    auto entries = std::make_shared<HeaderFooterEntries>();
    document_->CollectHeaderFooterEntries(entries);
    DecorationRunner()->RunManage(
        this, document_->PageCount(), entries,
        [this, entries](int operation, const HeaderFooterEntry& entry) {
            // Operation 0 adds, 1 edits the given entry, 2 deletes by the entry's name and 3 makes
            // the same call with an empty name.
            switch (operation) {
                case 0: AddHeaderFooter(false, QList<int>(), nullptr); break;
                case 1: AddHeaderFooter(false, QList<int>(), &entry); break;
                case 2:
                case 3:
                    if (document_->DeleteDecorations(-1, -1, operation == 2 ? entry.first : QString(), nullptr,
                                                     CPDF_FormObject::kHeader)) {
                        documentChanged_ = true;
                        emit changePage();
                    }
                    break;
                default: break;
            }
            // Rebuilt after each operation so the dialog shows what the document now holds. The
            // entry argument may refer into this list, so clearing has to wait until the switch is
            // done with it.
            entries->clear();
            document_->CollectHeaderFooterEntries(entries);
            return entries;
        });
}
