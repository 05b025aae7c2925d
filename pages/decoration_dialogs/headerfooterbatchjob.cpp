/*
 * Puts one header and footer definition on a list of PDF files, with the Bates count running on
 * from file to file. Constructing the job runs it to its end: the files are chosen, the definition
 * is made on the first document, the others are opened, all are numbered in list order, and then
 * they are either saved and closed or left open and marked as changed. File choice, the notice
 * about skipped documents and save errors go through the Prompts callbacks, which DefaultPrompts
 * fills with real dialogs.
 */
#include "pages/decoration_dialogs/headerfooterbatchjob.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/constants.h"
#include "app/util/pagerange.h"
#include "model/decorationobjects.h"
#include "document/qpdfdocument.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

BatchFileListDialog::BatchFileListDialog(QWidget* parent, const QList<QPair<QString, int>>& openFiles)
    : QDialog(parent), openFiles_(openFiles) {
    setObjectName(QStringLiteral("BatchFileListDialog"));
    setWindowTitle(tr("Add Header and Footer to Multiple Files"));
    resize(760, 420);
    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName(QStringLiteral("tableWidgetFiles"));
    table_->setHorizontalHeaderLabels({tr("File"), tr("Page Range")});
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* add = new QPushButton(tr("Add Files..."), this);
    add->setObjectName(QStringLiteral("pushButtonAddFiles"));
    auto* addOpen = new QPushButton(tr("Add &Open Files"), this);
    addOpen->setObjectName(QStringLiteral("pushButtonAddOpenFiles"));
    addOpen->setEnabled(!openFiles.isEmpty());
    auto* remove = new QPushButton(tr("Remove"), this);
    auto* up = new QPushButton(tr("Move Up"), this);
    auto* down = new QPushButton(tr("Move Down"), this);
    close_ = new QCheckBox(tr("Save and &close files after numeration"), this);
    close_->setObjectName(QStringLiteral("checkBoxCloseFiles"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &BatchFileListDialog::AddFiles);
    connect(addOpen, &QPushButton::clicked, this, [this] {
        // AddFile skips paths already listed, so a second click adds nothing twice.
        for (const auto& file : openFiles_)
            AddFile(file.first, file.second);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (table_->currentRow() >= 0)
            table_->removeRow(table_->currentRow());
    });
    connect(up, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(down, &QPushButton::clicked, this, [this] { Move(1); });
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {add, addOpen, remove, up, down})
        side->addWidget(b);
    side->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(table_, 1);
    row->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(close_);
    layout->addWidget(buttons);
}

void BatchFileListDialog::AddFile(const QString& path, int pageCount) {
    // Paths are compared in the native form the table stores. A path already listed keeps its row
    // and the range typed there.
    for (const BatchFile& listed : Files())
        if (listed.path == QDir::toNativeSeparators(path))
            return;
    // A negative count means unknown, and the pages are then counted from the file itself.
    const int count = pageCount >= 0 ? pageCount : GetFilePageCount(path);
    const int row = table_->rowCount();
    table_->insertRow(row);
    auto* name = new QTableWidgetItem(QDir::toNativeSeparators(path));
    // The path is fixed because the job opens files by this text; the range beside it stays
    // editable.
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    table_->setItem(row, 0, name);
    // A file of 12 pages starts with the range "1-12"; without a positive count the range is left
    // empty.
    table_->setItem(row, 1, new QTableWidgetItem(count > 0 ? QStringLiteral("1-") + QString::number(count) : QString()));
}

QList<BatchFile> BatchFileListDialog::Files() const {
    QList<BatchFile> files;
    // The table itself is the list: row order is the order of numbering, and a missing range cell
    // reads as empty.
    for (int row = 0; row < table_->rowCount(); ++row)
        files << BatchFile{table_->item(row, 0)->text(), table_->item(row, 1) ? table_->item(row, 1)->text() : QString()};
    return files;
}

bool BatchFileListDialog::IsCloseFilesAfterNumeration() const {
    return close_->isChecked();
}

void BatchFileListDialog::SetCloseFilesAfterNumeration(bool close) {
    close_->setChecked(close);
}

void BatchFileListDialog::AddFiles() {
    const QStringList paths = QFileDialog::getOpenFileNames(this, tr("Add Files"), QString(), tr("PDF files (*.pdf)"));
    for (const QString& path : paths)
        AddFile(path, -1);
}

void BatchFileListDialog::Move(int by) {
    const int row = table_->currentRow(), to = row + by;
    // Nothing selected, or a step beyond either end, leaves the table as it is.
    if (row < 0 || to < 0 || to >= table_->rowCount())
        return;
    for (int column = 0; column < 2; ++column) {
        // takeItem hands an item over without deleting it, whereas setItem on an occupied cell
        // would delete the item there. Both cells are therefore emptied before the swap.
        QTableWidgetItem* a = table_->takeItem(row, column);
        QTableWidgetItem* b = table_->takeItem(to, column);
        table_->setItem(row, column, b);
        table_->setItem(to, column, a);
    }
    // The current row follows the moved file, so repeated clicks carry it further.
    table_->setCurrentCell(to, 0);
}

HeaderFooterBatchJob::Prompts HeaderFooterBatchJob::DefaultPrompts() {
    Prompts prompts;
    prompts.chooseFiles = [](QWidget* parent, const QList<QPair<QString, int>>& openFiles, const QString& current,
                             int currentPages, QList<BatchFile>& files, bool& closeAfter) {
        BatchFileListDialog dialog(parent, openFiles);
        // The current document is listed before the dialog opens, which makes it the first row
        // unless the user changes the order.
        if (!current.isEmpty())
            dialog.AddFile(current, currentPages);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // The results are written after OK only; on Cancel the caller's variables keep their
        // values.
        files = dialog.Files();
        closeAfter = dialog.IsCloseFilesAfterNumeration();
        return true;
    };
    // The returned value tells the job whether to go on. Without a question to ask, the message is
    // shown and the answer is true.
    prompts.leftOut = [](QWidget* parent, const QString& text, bool askToContinue) {
        if (!askToContinue) {
            QMessageBox::warning(parent, QString::fromLatin1(Pardeel::kProductName), text);
            return true;
        }
        return QMessageBox::warning(parent, QString::fromLatin1(Pardeel::kProductName),
                                    text + QStringLiteral("\n\n") +
                                        QObject::tr("Save and close the numbered documents all the same?"),
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    prompts.saveFailed = [](QWidget*, const QString& text) {
        QMessageBox::warning(nullptr, QObject::tr("Save failed"), text);
    };
    return prompts;
}

// The whole job runs inside the constructor, so it is over when the object exists. Without tabs
// nothing happens.
HeaderFooterBatchJob::HeaderFooterBatchJob(QDocTab* tabs, const Prompts& prompts) : tabs_(tabs) {
    if (tabs_)
        Run(prompts);
}

QTabPage* HeaderFooterBatchJob::FindTab(const QString& path) const {
    const QString wanted = QDir::toNativeSeparators(path);
    for (int i = 0; i < tabs_->count(); ++i) {
        QTabPage* tab = tabs_->PageAt(i);
        if (!tab)
            continue;
        // A document without a file path is known by its temporary path, the same rule Run uses
        // when it lists the open documents.
        const QString own = tab->GetFilePath().isEmpty() ? tab->GetTemporaryPath() : tab->GetFilePath();
        if (!own.isEmpty() && QDir::toNativeSeparators(own) == wanted)
            return tab;
    }
    return nullptr;
}

void HeaderFooterBatchJob::Run(const Prompts& prompts) {
    QList<QPair<QString, int>> openFiles;
    for (int i = 0; i < tabs_->count(); ++i)
        if (QTabPage* tab = tabs_->PageAt(i)) {
            const QString path = tab->GetFilePath().isEmpty() ? tab->GetTemporaryPath() : tab->GetFilePath();
            // A tab without a document reports -1, which makes AddFile count the pages itself.
            if (!path.isEmpty())
                openFiles << qMakePair(QDir::toNativeSeparators(path), tab->Document() ? tab->Document()->PageCount() : -1);
        }
    QString current;
    int currentPages = -1;
    if (QTabPage* tab = tabs_->CurrentPage()) {
        current = tab->GetFilePath().isEmpty() ? tab->GetTemporaryPath() : tab->GetFilePath();
        currentPages = tab->Document() ? tab->Document()->PageCount() : -1;
    }
    QList<BatchFile> files;
    bool closeAfter = false;
    // Cancel and an empty list both end the job before a document is opened.
    if (!prompts.chooseFiles(tabs_, openFiles, current, currentPages, files, closeAfter) || files.isEmpty())
        return;
    QList<Document> chosen;
    for (const BatchFile& file : files) {
        Document document;
        document.path = file.path;
        bool ok = false;
        // Ranges count pages from 1, the document from 0: "2-4" becomes 1, 2, 3.
        for (int page : ParsePageRange(file.range, &ok))
            document.pages << page - 1;
        chosen << document;
    }

    // The documents the job opens itself; those it must close again when it ends early.
    QList<QPointer<QTabPage>> openedByJob;
    // A document that is already open is used in its tab and not entered in openedByJob, so an
    // early end does not close it. After a successful open, reported as 0, the new tab is taken
    // from CurrentPage, so nothing may change the current tab in between.
    auto openTab = [&](Document& document) {
        document.tab = FindTab(document.path);
        if (!document.tab && tabs_->OpenDocument(document.path, QString(), QString()) == 0) {
            document.tab = tabs_->CurrentPage();
            openedByJob << document.tab;
        }
    };
    auto closeOpened = [&] {
        // A QPointer turns null when its tab is deleted, so tabs closed meanwhile are skipped. The
        // index is looked up for each tab at the moment of closing.
        for (const QPointer<QTabPage>& tab : openedByJob)
            if (tab)
                emit tabs_->closeRequested(tabs_->indexOf(tab), false);
    };
    // The reference stays valid because chosen neither grows nor shrinks from here on.
    Document& first = chosen.first();
    openTab(first);
    // The definition is made on this document, so without it or its pages the job cannot go on.
    if (!first.tab || !first.tab->Document() || first.tab->Document()->PageCount() < 1) {
        prompts.leftOut(tabs_,
                        QObject::tr("The first document of the list can't be opened or has no pages:") +
                            QStringLiteral("\n") + QDir::toNativeSeparators(first.path),
                        false);
        closeOpened();
        return;
    }
    tabs_->setCurrentWidget(first.tab);
    headers_and_footers definition;
    // The definition filled here is used for every document in the loop below, which begins with
    // this first one. A false result ends the job and closes what it opened.
    if (!first.tab->AddHeaderFooter(true, first.pages, nullptr, &definition)) {
        closeOpened();
        return;
    }

    const int n = chosen.size();
    // Each file counts one step for opening and one for numbering, plus one for saving when the
    // files are closed: four files make 8 or 12.
    progressMaximum_ = closeAfter ? 3 * n : 2 * n;
    QProgressDialog progress(QObject::tr("Loading"), QString(), 0, progressMaximum_, tabs_,
                             Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    progress.setCancelButton(nullptr);
    progress.setWindowModality(Qt::WindowModal);
    progress.setValue(0);
    progress.show();
    QCoreApplication::processEvents();
    auto step = [&progress] {
        progress.setValue(progress.value() + 1);
        // The job works without returning to the event loop, so events are handled here to let the
        // progress window redraw.
        QCoreApplication::processEvents();
    };
    // Starts at 1 because the first document is already open; the extra step after the loop
    // accounts for it.
    for (int i = 1; i < n; ++i) {
        openTab(chosen[i]);
        step();
    }
    step();

    // Bates numbers run on over the listed pages of the documents in list order; a document that
    // did not open or may not be changed is named and keeps no numbers.
    int counted = 0;
    QStringList leftOut;
    for (Document& document : chosen) {
        QTabPage* tab = document.tab;
        QPDFDocument* controller = tab ? tab->Document() : nullptr;
        if (!controller) {
            leftOut << QDir::toNativeSeparators(document.path) + QObject::tr(" (not opened)");
            continue;
        }
        if (!controller->GetSecurity().CanModify()) {
            leftOut << QDir::toNativeSeparators(document.path) +
                           QObject::tr(" (You don't have permission to modify the document)");
            // A document that may not be changed still uses up its numbers. With 10 pages before
            // it and 5 of its own, the next document starts with a count of 15. One that did not
            // open adds nothing.
            counted += document.pages.size();
            step();
            continue;
        }
        // The numbered file keeps what the pages held before (the write guard of its save).
        if (closeAfter)
            controller->TakeSaveGuard(false, true);
        // The count passed is the number of listed pages in the documents before this one, so it
        // must be raised after the call, not before.
        controller->CreateHeaderFooter(document.pages, definition, counted, -1, nullptr);
        tab->MarkDocumentChanged();
        counted += document.pages.size();
        step();
    }
    // A false answer stops here: nothing is saved or closed, and the numbered documents stay open
    // with their changes.
    if (!leftOut.isEmpty() &&
        !prompts.leftOut(tabs_, QObject::tr("These documents were not numbered:") + QStringLiteral("\n") + leftOut.join('\n'),
                         closeAfter))
        return;

    if (closeAfter) {
        QStringList failed;
        // All files are saved before the first tab is closed.
        for (Document& document : chosen) {
            if (!document.tab)
                continue;
            if (!tabs_->AutosaveTab(document.tab, nullptr, false)) {
                failed << QDir::toNativeSeparators(document.path);
                QPDFDocument* controller = document.tab->Document();
                // The document's own error text is preferred; the general message is used when
                // there is none.
                if (controller && !controller->LastSaveError().isEmpty())
                    prompts.saveFailed(nullptr, QDir::toNativeSeparators(document.path) + QStringLiteral(":\n") +
                                                    controller->LastSaveError());
                else
                    prompts.saveFailed(nullptr, QObject::tr("Can't save to the file:") +
                                                    QDir::toNativeSeparators(document.path) +
                                                    QObject::tr("\nThe file may be read-only or used by another application."));
                document.tab = nullptr;  // stays open with its changes
            }
            step();
        }
        // Each tab is found again by its page when it is closed: indexes move as tabs go.
        for (Document& document : chosen)
            if (document.tab && tabs_->indexOf(document.tab) >= 0)
                emit tabs_->closeRequested(tabs_->indexOf(document.tab), false);
        return;
    }
    for (Document& document : chosen) {
        if (!document.tab)
            continue;
        const int index = tabs_->indexOf(document.tab);
        const QString text = tabs_->tabText(index);
        // A modified document gets its star once: "a.pdf" becomes "*a.pdf", and a title that
        // already begins with one stays as it is.
        if (index >= 0 && text.size() > 1 && !text.startsWith(QLatin1Char('*')) && document.tab->IsModified(false))
            tabs_->SetTabTitle(index, QStringLiteral("*") + text);
    }
}
