// The export dialogs of the CSV, spreadsheet and Word exports: the common file and page choice
// with each format's own options.
#pragma once

#include "pages/exportbasedialog.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

class ExportCSVDialog : public ExportBaseDialog {
    Q_OBJECT
public:
    ExportCSVDialog(int currentPage, int pageCount, const QString& baseName, QWidget* parent);
    // ";", ",", a tab, or the text typed for Other (any length, possibly empty).
    QString GetSeparator() const;

    QRadioButton* semicolon = nullptr;
    QRadioButton* comma = nullptr;
    QRadioButton* tab = nullptr;
    QRadioButton* other = nullptr;
    QLineEdit* otherText = nullptr;
};

enum WorksheetMode { WorksheetPerTable = 0, WorksheetPerPage = 1, WorksheetSingle = 2 };

class ExportExcelDialog : public ExportBaseDialog {
    Q_OBJECT
public:
    ExportExcelDialog(int currentPage, int pageCount, const QString& baseName, QWidget* parent);
    int GetWorksheetMode() const;
    bool IsExportOtherContent() const;

    QRadioButton* perTable = nullptr;
    QRadioButton* perPage = nullptr;
    QRadioButton* single = nullptr;
    QCheckBox* otherContent = nullptr;
};

class ExportWordDialog : public ExportBaseDialog {
    Q_OBJECT
public:
    ExportWordDialog(int currentPage, int pageCount, const QString& baseName, QWidget* parent);
    // Keeps the state of "Fill vertical space with empty lines", accepted or not.
    ~ExportWordDialog() override;
    bool IsFillEmptyLines() const;

    QCheckBox* fillEmpty = nullptr;
};
