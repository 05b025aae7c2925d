/*
 * Lists the given paths in a two-column table with name and size, and hands back the rows the user
 * leaves selected. The constructor preselects paths the caller has not listed yet, and
 * GetSelectedFiles reads the selection after the dialog closes. Both rely on table row i standing
 * for openPaths_[i], so the table must never be sorted or lose rows.
 */
#include "pages/combine/addopenfilesdialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "app/util/textformatting.h"

AddOpenFilesDialog::AddOpenFilesDialog(QWidget* parent, const QStringList& openPaths, const QStringList& listedPaths)
    : QDialog(parent), openPaths_(openPaths) {
    setObjectName(QStringLiteral("AddOpenFilesDialog"));
    setWindowTitle(tr("Add Open Files"));
    resize(400, 300);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Open PDF files:"), this), 0, 0);
    tableWidget = new QTableWidget(0, 2, this);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setHorizontalHeaderLabels({tr("File Name"), tr("Size")});
    tableWidget->setColumnWidth(0, 280);
    tableWidget->setColumnWidth(1, 100);
    tableWidget->horizontalHeader()->setStretchLastSection(true);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    // MultiSelection lets each selectRow below add to the selection; with a single selection every
    // call would replace the previous row.
    tableWidget->setSelectionMode(QAbstractItemView::MultiSelection);
    grid->addWidget(tableWidget, 1, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Add Files"));
    grid->addWidget(buttons, 2, 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (int row = 0; row < openPaths_.size(); ++row) {
        const QFileInfo info(openPaths_[row]);
        tableWidget->insertRow(row);
        tableWidget->setItem(row, 0, new QTableWidgetItem(info.fileName()));
        // A path that no longer exists on disk still gets its row, shown with size 0.
        tableWidget->setItem(row, 1, new QTableWidgetItem(HumanReadableSize(info.exists() ? info.size() : 0)));
        if (!listedPaths.contains(openPaths_[row], Qt::CaseSensitive))
            tableWidget->selectRow(row);
    }
}

AddOpenFilesDialog::~AddOpenFilesDialog() = default;

// Testing column 0 is enough because the table selects whole rows. With rows 0 and 2 selected, the
// result is openPaths_[0] and openPaths_[2].
QStringList AddOpenFilesDialog::GetSelectedFiles() const {
    QStringList chosen;
    for (int row = 0; row < openPaths_.size(); ++row)
        if (tableWidget->item(row, 0) && tableWidget->item(row, 0)->isSelected())
            chosen << openPaths_[row];
    return chosen;
}
