// The decoration dialogs as the document tab runs them.
#pragma once

#include "tabs/decorationdialogrunner.h"

// Puts the program's own dialogs behind the DecorationDialogRunner interface, so that the tabs
// reach them only through it. The Ask methods return true when the user accepted and the output
// parameters were filled. The class has no data members, so one instance can serve all tabs.
class ProgramDecorationDialogs : public DecorationDialogRunner {
public:
    bool AskHeaderFooter(QWidget* parent, QPDFDocument* document, bool batch, const HeaderFooterEntry* entry,
                         headers_and_footers& definition, QList<int>& pages) override;
    bool AskWatermark(QWidget* parent, QPDFDocument* document, WatermarkOptions& options, QList<int>& pages) override;
    bool AskBackground(QWidget* parent, QPDFDocument* document, BackgroundOptions& options,
                       QList<int>& pages) override;
    bool AskDeletePages(QWidget* parent, int kind, int currentPage, int pageCount, QList<int>& pages) override;
    void RunManage(QWidget* parent, int pageCount, std::shared_ptr<HeaderFooterEntries> entries,
                   const EntryOperation& perform) override;
    void RunHeaderFooterBatch(QDocTab* tabs) override;
};

// Installs the dialogs for every tab.
void InstallDecorationDialogs();
