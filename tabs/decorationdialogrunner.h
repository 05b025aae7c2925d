// The decoration dialogs a document tab runs: they belong to the page organisation subsystem,
// which installs one runner for the program (QTabPage::SetDecorationDialogRunner).
#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

#include "model/pagedecorations.h"
#include "model/watermarkoptions.h"

class QPDFDocument;
class QWidget;

using HeaderFooterEntry = QPair<QString, ManageHeaderData>;

class DecorationDialogRunner {
public:
    virtual ~DecorationDialogRunner() = default;
    // The header and footer dialog: adding (no entry), editing an applied entry, or choosing the
    // definition of a batch (no pages then). True when it was accepted; the definition and,
    // outside batch mode, the pages to decorate are filled in.
    virtual bool AskHeaderFooter(QWidget* parent, QPDFDocument* document, bool batch, const HeaderFooterEntry* entry,
                                 headers_and_footers& definition, QList<int>& pages) = 0;
    virtual bool AskWatermark(QWidget* parent, QPDFDocument* document, WatermarkOptions& options,
                              QList<int>& pages) = 0;
    virtual bool AskBackground(QWidget* parent, QPDFDocument* document, BackgroundOptions& options,
                               QList<int>& pages) = 0;
    // The pages whose decorations of the kind (1 headers, footers and Bates numbers, 2
    // watermarks, 3 backgrounds) go; false when cancelled.
    virtual bool AskDeletePages(QWidget* parent, int kind, int currentPage, int pageCount, QList<int>& pages) = 0;
    // The manage dialog over the entries; each request (0 add, 1 edit, 2 remove, 3 remove all)
    // is carried out by perform, which hands back the entries as they are afterwards.
    using EntryOperation = std::function<std::shared_ptr<HeaderFooterEntries>(int operation,
                                                                              const HeaderFooterEntry& entry)>;
    virtual void RunManage(QWidget* parent, int pageCount, std::shared_ptr<HeaderFooterEntries> entries,
                           const EntryOperation& perform) = 0;
    // Header and Footer ▸ Add To Multiple Files over the document tabs.
    virtual void RunHeaderFooterBatch(class QDocTab* tabs) = 0;
};
