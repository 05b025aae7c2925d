// Picks, among the documents open in tabs, those to add to the combine list of a batch.
#pragma once

#include <QDialog>
#include <QStringList>

class QTableWidget;

class AddOpenFilesDialog : public QDialog {
    Q_OBJECT
public:
    // openPaths in tab order; rows of paths already listed start unselected.
    AddOpenFilesDialog(QWidget* parent, const QStringList& openPaths, const QStringList& listedPaths);
    ~AddOpenFilesDialog() override;
    // The chosen entries of openPaths, in their order.
    QStringList GetSelectedFiles() const;
    QTableWidget* Table() const { return tableWidget; }

private:
    QStringList openPaths_;
    QTableWidget* tableWidget = nullptr;
};
