/*
 * Adds the CSV, Excel and Word choices to a common export dialog. Each constructor hands the base
 * class its file extension and settings key, then places its own controls in the layouts inherited
 * from it. The caller reads the choices through the getters, which look at the controls directly,
 * so the dialog must still exist then. Only the Word dialog itself stores its choice in the global
 * settings.
 */
#include "convert/tables/exportdialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpacerItem>

#include "app/settings/globalsettings.h"

ExportCSVDialog::ExportCSVDialog(int currentPage, int pageCount, const QString& baseName, QWidget* parent)
    : ExportBaseDialog(currentPage, pageCount, baseName, QStringLiteral("csv"), QStringLiteral("ExportCSVPath"),
                       parent) {
    auto* group = new QGroupBox(tr("Separator"), this);
    auto* grid = new QGridLayout(group);
    semicolon = new QRadioButton(tr("Semicolon ( ; )"), group);
    semicolon->setChecked(true);
    other = new QRadioButton(tr("Other"), group);
    otherText = new QLineEdit(group);
    comma = new QRadioButton(tr("Comma ( , )"), group);
    tab = new QRadioButton(tr("Tab"), group);
    grid->addWidget(semicolon, 0, 0);
    grid->addItem(new QSpacerItem(35, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 1);
    grid->addWidget(other, 0, 2);
    grid->addWidget(otherText, 0, 3);
    grid->addWidget(comma, 1, 0);
    grid->addWidget(tab, 2, 0);
    // Makes the four choices exclude one another; the semicolon, checked above, is the initial
    // one.
    auto* buttons = new QButtonGroup(group);
    for (QRadioButton* b : {semicolon, comma, tab, other})
        buttons->addButton(b);
    gridLayout_settings->addWidget(group, 2, 0);
    setWindowTitle(tr("Export to CSV"));
}

QString ExportCSVDialog::GetSeparator() const {
    if (comma->isChecked())
        return QStringLiteral(",");
    if (tab->isChecked())
        return QStringLiteral("\t");
    // The text counts only while Other is checked, and is returned as typed: it may be empty or
    // longer than one character.
    if (other->isChecked())
        return otherText->text();
    return QStringLiteral(";");
}

ExportExcelDialog::ExportExcelDialog(int currentPage, int pageCount, const QString& baseName, QWidget* parent)
    : ExportBaseDialog(currentPage, pageCount, baseName, QStringLiteral("xlsx"), QStringLiteral("ExportExcelPath"),
                       parent) {
    auto* group = new QGroupBox(tr("Excel Workbook Settings"), this);
    auto* grid = new QGridLayout(group);
    perTable = new QRadioButton(tr("Create Worksheet for each Table"), group);
    perTable->setChecked(true);
    perPage = new QRadioButton(tr("Create Worksheet for each Page"), group);
    single = new QRadioButton(tr("Create single Worksheet for the document"), group);
    grid->addWidget(perTable, 0, 0);
    grid->addWidget(perPage, 1, 0);
    grid->addWidget(single, 2, 0);
    grid->addWidget(new QLabel(tr("Tables will be placed on the same Worksheet if they have similar structure"), group),
                    3, 0);
    gridLayout_settings->addWidget(group, 3, 0);
    otherContent = new QCheckBox(tr("Export Content other than Tables"), this);
    gridLayout_3->addWidget(otherContent, 4, 0);
    setWindowTitle(tr("Export to Excel"));
    // Comes last, since the size hint must take in all the controls added above.
    setMinimumHeight(minimumSizeHint().height());
}

// One worksheet per table is both the initial choice and the answer when neither other button is
// checked.
int ExportExcelDialog::GetWorksheetMode() const {
    if (perPage->isChecked())
        return WorksheetPerPage;
    if (single->isChecked())
        return WorksheetSingle;
    return WorksheetPerTable;
}

bool ExportExcelDialog::IsExportOtherContent() const {
    return otherContent->isChecked();
}

ExportWordDialog::ExportWordDialog(int currentPage, int pageCount, const QString& baseName, QWidget* parent)
    : ExportBaseDialog(currentPage, pageCount, baseName, QStringLiteral("docx"), GlobalSettings::ExportWordPathKey(),
                       parent) {
    fillEmpty = new QCheckBox(tr("Fill vertical space with empty lines"), this);
    // Starts from the choice the destructor of an earlier dialog stored.
    fillEmpty->setChecked(GlobalSettings::GetExportWordFillEmpty(GlobalSettings::Instance()));
    gridLayout_settings->addWidget(fillEmpty, 0, 0);
    setWindowTitle(tr("Export to Word"));
}

// Stores the choice however the dialog was closed, cancelling included. The check box still exists
// here, because QWidget deletes its children only after this body has run.
ExportWordDialog::~ExportWordDialog() {
    GlobalSettings::SetExportWordFillEmpty(GlobalSettings::Instance(), fillEmpty->isChecked());
}

bool ExportWordDialog::IsFillEmptyLines() const {
    return fillEmpty->isChecked();
}
