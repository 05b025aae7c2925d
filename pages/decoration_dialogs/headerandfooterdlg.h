// The header and footer dialog: six boxes with page-number, date and Bates macros, the font, the
// margins in a chosen unit and the pages to decorate.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>

#include "model/pagedecorations.h"

class QComboBox;
class QDoubleSpinBox;
class QCheckBox;
class QPDFDocument;
class QToolButton;
class QCustomPlainTextEdit;
class QtColorComboBox;
class QtFontComboBox;
class PreviewPane;
class DecorationPresets;

// Points per unit of the margin boxes: 0 points, 1 inches, 2 millimetres.
double UnitFactor(int unit);
QString UnitSuffix(int unit);
// Shows the box's value, given in unit `from`, in unit `to` (inches with 3 decimals, else 2).
void ShowInUnit(QDoubleSpinBox* box, int from, int to);

class HeaderAndFooterDlg : public QDialog {
    Q_OBJECT
public:
    // With an entry the dialog edits that applied definition; in batch mode no pages are chosen.
    HeaderAndFooterDlg(QWidget* parent, QPDFDocument* document, bool batch, const QPair<QString, ManageHeaderData>* entry);
    ~HeaderAndFooterDlg() override;

    headers_and_footers GetHeadersAndFooters() const;
    // The pages to decorate: the edited entry's pages while "keep pages" is checked, else those
    // of the page range options (all pages when they were never chosen).
    QList<int> GetPages() const;
    void SetDefinition(const headers_and_footers& definition);

    // The box macros go into the box that last had the focus (the left header before any).
    void InsertMacro(const QString& macro);
    void SetUnit(int unit);
    int Unit() const { return unit_; }
    QCustomPlainTextEdit* Box(int index) const { return boxes_[index]; }
    PreviewPane* Preview() const { return preview_; }
    // Shows or hides the preview ("Show Preview"): hiding gives its room back to the dialog,
    // showing it again takes that room back and draws the preview anew.
    void ShowPreview(bool shown);
    DecorationPresets* Presets() const { return presets_; }

private:
    void ChooseFormats();
    void ChoosePageRange();
    void InsertBatesNumber();

    QPDFDocument* document_;
    bool batch_;
    QCustomPlainTextEdit* boxes_[6];
    QCustomPlainTextEdit* current_;
    QDoubleSpinBox* margins_[4];
    QComboBox* units_;
    QDoubleSpinBox* fontSize_;
    QtFontComboBox* fontBox_;
    QtColorComboBox* colourBox_;
    QToolButton* underline_;
    QCheckBox* keepPages_;
    PreviewPane* preview_;
    QToolButton* showPreview_;
    // The room the dialog gave up when the preview was hidden; invalid while it shows.
    QSize hiddenRoom_;
    DecorationPresets* presets_;
    QString defaultFamily_;
    headers_and_footers lastPreviewed_;
    int unit_ = 0;
    QString pageFormat_, dateFormat_;
    int startPage_ = 1;
    int pageCount_;
    QList<int> selectedPages_;
    QList<int> editedPages_;
    int rangeSubset_ = 0, rangeOption_ = 1;
    QString rangeText_;
};
